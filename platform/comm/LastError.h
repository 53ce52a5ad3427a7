// SPDX-License-Identifier: MIT
#pragma once
// The calling thread's last error and its text.
//
// Each failing operation of this layer sets a code the caller reads with
// GetLastError. Codes that the operations themselves define (pending,
// invalid parameter, ...) have their documented values; a failure reported by
// the operating system carries its errno in the application-defined range
// (bit 29 set), so FormatMessageA can give the system's own text for it.

#include <cstdarg>

#include "platform/comm/CommTypes.h"
#include "platform/core/WinTypes.h"

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD LANG_USER_DEFAULT = 0x0400;

DWORD GetLastError();
void SetLastError(DWORD code);

// Gives the text of `messageId` (FORMAT_MESSAGE_FROM_SYSTEM). With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a char** that receives a
// text the caller frees with LocalFree; otherwise the text is copied into
// `buffer` of `size` bytes. Gives the text's length, 0 on failure.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer,
                     DWORD size, va_list* arguments);
void* LocalFree(void* memory);

namespace platform::comm {
// The last-error code for an errno value.
DWORD ErrorFromErrno(int error);
// Sets the last error from errno and gives FALSE, for one-line failure paths.
BOOL FailFromErrno();
BOOL Fail(DWORD code);
}  // namespace platform::comm
