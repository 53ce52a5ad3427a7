// SPDX-License-Identifier: MIT
#pragma once
// The basic integer types under the names the rest of Chronel uses. Sizes
// match the 32-bit programs the protocol and the transports were designed
// for, so field widths in the code read as intended.
//
// These names, and every other platform name the transport library's
// installed headers carry (the serial records, handles, sockets, registry
// keys), live in platform::win. Chronel's own code is written with them
// unqualified: its build defines CHRONEL_WIN_NAMES_IN_GLOBAL_SCOPE, which
// brings the namespace into the global one below. A program that uses the
// installed library does not define it, so names such as BOOL, BYTE or
// HANDLE from its own headers (X11's, for one) never meet ours; it names
// ours platform::win::DWORD and so on, where it needs them at all.

#include <cstdint>

namespace platform::win {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// The first window message number free for a program's own messages.
constexpr UINT WM_USER = 0x0400;

}  // namespace platform::win

#ifdef CHRONEL_WIN_NAMES_IN_GLOBAL_SCOPE
using namespace platform::win;  // NOLINT: Chronel's own build only, see above
#endif
