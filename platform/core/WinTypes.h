// SPDX-License-Identifier: MIT
#pragma once
// The basic platform names of Chronel's own code: the integer types (see
// WinIntegers.h), results, message-box flags and the window messages its
// windows exchange. Not part of the installed headers: TRUE and FALSE in
// particular are macros in several common C libraries.

#include "platform/core/WinIntegers.h"

namespace platform::win {

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Message-box buttons, icons, default button and answers.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Window messages the system's windows exchange.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_ICONERASEBKGND = 0x0027;

}  // namespace platform::win
