// SPDX-License-Identifier: MIT
#include "platform/comm/LastError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Keeps one last-error code per thread and turns codes into text. FailFromErrno maps errno to a
// code and stores it through Fail; an errno without a counterpart travels inside the code under a
// flag bit. FormatMessageA goes the other way, with a fixed sentence for known codes, the system's
// text for flagged ones and a numbered fallback for the rest.
thread_local DWORD lastError = ERROR_SUCCESS;

// Errors in this range carry an errno value in their low bits.
constexpr DWORD ERRNO_RANGE = 0x20000000;

// Null means there is no fixed sentence, which sends TextOf on to its other sources.
const char* KnownText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_BAD_DEVICE: return "The specified device name is invalid.";
    case ERROR_DEVICE_NOT_CONNECTED: return "The device is not connected.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_SEM_TIMEOUT: return "The semaphore timeout period has expired.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_OPERATION_ABORTED: return "The I/O operation has been aborted.";
    case ERROR_IO_INCOMPLETE: return "Overlapped I/O event is not in a signaled state.";
    case ERROR_IO_PENDING: return "Overlapped I/O operation is in progress.";
    default: return nullptr;
  }
}

std::string TextOf(DWORD code) {
  if (const char* known = KnownText(code)) return known;
  if (code & ERRNO_RANGE) {
    char buffer[256];
    // Clearing the flag bit gives the errno back: 0x20000020 becomes 32.
    const int error = static_cast<int>(code & ~ERRNO_RANGE);
    // The GNU strerror_r gives a pointer that may or may not be `buffer`.
    return strerror_r(error, buffer, sizeof buffer);
  }
  return "Unknown error " + std::to_string(code) + ".";
}
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, va_list*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string text = TextOf(messageId);
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // Allocated with malloc because LocalFree releases with std::free; the extra byte holds the
    // NUL.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return 0;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *reinterpret_cast<char**>(buffer) = copy;
    return static_cast<DWORD>(text.size());
  }
  // An equal size fails too, since the NUL needs a byte: a 20-character text needs a size of at
  // least 21. The length returned leaves the NUL out.
  if (size <= text.size()) {
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

namespace platform::comm {

// Several errno values can share one code, and the original errno is then lost: ENOENT and ENODEV
// both read as ERROR_FILE_NOT_FOUND.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_SHARING_VIOLATION;  // a port held by another program
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EIO: return ERROR_DEVICE_NOT_CONNECTED;  // what a hung-up terminal gives every operation
    // Keeps the number for TextOf to recover: errno 32 becomes 0x20000020.
    default: return ERRNO_RANGE | static_cast<DWORD>(error);
  }
}

// Must run straight after the failed call, before anything else can change errno.
BOOL FailFromErrno() { return Fail(ErrorFromErrno(errno)); }

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace platform::comm
