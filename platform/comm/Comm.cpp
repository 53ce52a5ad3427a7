// SPDX-License-Identifier: MIT
// The serial-port operations: each forwards to the installed driver.

#include "platform/comm/Comm.h"

#include <atomic>

namespace platform::comm {
namespace {
// Null stands for the default driver. The pointer does not own its target, so an installed driver
// must live until it is replaced.
std::atomic<CommDriver*> installed{nullptr};
}

// The pointer is loaded once into a local, so the null test and the use see the same value even if
// another thread calls SetCommDriver in between.
CommDriver& CurrentCommDriver() {
  CommDriver* driver = installed.load();
  return driver ? *driver : TermiosDriver();
}

void SetCommDriver(CommDriver* driver) { installed.store(driver); }

}  // namespace platform::comm

using platform::comm::CurrentCommDriver;

// The security attributes and the template handle are dropped here; a driver never sees them.
HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES*, DWORD disposition,
                   DWORD flags, HANDLE) {
  return CurrentCommDriver().CreateFile(path, access, shareMode, disposition, flags);
}
// Like the other operations, this looks up the driver at each call and not per handle. A port
// opened through one driver would therefore reach another if the driver were swapped while it is
// open.
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) { return CurrentCommDriver().SetCommTimeouts(port, timeouts); }
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) { return CurrentCommDriver().GetCommTimeouts(port, timeouts); }
BOOL SetCommMask(HANDLE port, DWORD mask) { return CurrentCommDriver().SetCommMask(port, mask); }
BOOL GetCommMask(HANDLE port, DWORD* mask) { return CurrentCommDriver().GetCommMask(port, mask); }
BOOL GetCommState(HANDLE port, DCB* settings) { return CurrentCommDriver().GetCommState(port, settings); }
BOOL SetCommState(HANDLE port, DCB* settings) { return CurrentCommDriver().SetCommState(port, settings); }
// Needs no port, yet goes through the driver too, so a test driver can record or fail the parsing
// as well.
BOOL BuildCommDCBA(const char* text, DCB* settings) { return CurrentCommDriver().BuildCommDCB(text, settings); }
BOOL PurgeComm(HANDLE port, DWORD flags) { return CurrentCommDriver().PurgeComm(port, flags); }
BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped) {
  return CurrentCommDriver().WaitCommEvent(port, events, overlapped);
}
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) {
  return CurrentCommDriver().ClearCommError(port, errors, status);
}
BOOL ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) {
  return CurrentCommDriver().ReadFile(port, buffer, length, done, overlapped);
}
BOOL WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) {
  return CurrentCommDriver().WriteFile(port, buffer, length, done, overlapped);
}
BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* done, BOOL wait) {
  return CurrentCommDriver().GetOverlappedResult(port, overlapped, done, wait);
}
