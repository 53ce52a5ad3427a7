// SPDX-License-Identifier: MIT
#pragma once
// The seam between the serial operations and the device they drive.
//
// Every port operation (CreateFileA, SetCommMask, ReadFile, ...) forwards to
// the installed CommDriver. The default one drives real terminals (ports,
// USB adapters, ptys) through termios; tests install a driver that wraps it
// to record calls and inject failures. Events, waits and critical sections
// are not part of the seam: they behave the same whatever the device.

#include "platform/comm/CommTypes.h"
#include "platform/core/WinTypes.h"

namespace platform::comm {

class CommDriver {
 public:
  virtual ~CommDriver() = default;

  virtual HANDLE CreateFile(const char* path, DWORD access, DWORD shareMode, DWORD disposition,
                            DWORD flags) = 0;
  virtual BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) = 0;
  virtual BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) = 0;
  virtual BOOL SetCommMask(HANDLE port, DWORD mask) = 0;
  virtual BOOL GetCommMask(HANDLE port, DWORD* mask) = 0;
  virtual BOOL GetCommState(HANDLE port, DCB* settings) = 0;
  virtual BOOL SetCommState(HANDLE port, const DCB* settings) = 0;
  virtual BOOL BuildCommDCB(const char* text, DCB* settings) = 0;
  virtual BOOL PurgeComm(HANDLE port, DWORD flags) = 0;
  virtual BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped) = 0;
  virtual BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) = 0;
  virtual BOOL ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) = 0;
  virtual BOOL WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* done,
                         OVERLAPPED* overlapped) = 0;
  virtual BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* done, BOOL wait) = 0;
};

// The driver of real devices.
CommDriver& TermiosDriver();

// The driver in use; SetCommDriver(nullptr) goes back to TermiosDriver.
// Change it only while no port is open.
CommDriver& CurrentCommDriver();
void SetCommDriver(CommDriver* driver);

// Installs a driver for one scope (a test).
class ScopedCommDriver {
 public:
  explicit ScopedCommDriver(CommDriver& driver) { SetCommDriver(&driver); }
  ~ScopedCommDriver() { SetCommDriver(nullptr); }
  ScopedCommDriver(const ScopedCommDriver&) = delete;
  ScopedCommDriver& operator=(const ScopedCommDriver&) = delete;
};

}  // namespace platform::comm
