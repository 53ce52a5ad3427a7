// SPDX-License-Identifier: MIT
#pragma once
// The serial-port operations under the names the serial transport uses.
//
// A port is opened by its device path: "\\.\COMn" (or "COMn") names port n
// through the table of ComDeviceTable.h; a path such as /dev/ttyUSB0 or a
// pty's /dev/pts/N is opened directly, but only when it names a serial line
// (SerialDevicePath.h says which; a refused path fails with
// ERROR_FILE_NOT_FOUND, ERROR_BAD_DEVICE or ERROR_ACCESS_DENIED, a port in
// use by another program with ERROR_SHARING_VIOLATION). Ports are always
// exclusive and raw: bytes pass unchanged in both directions. Closing a
// port puts back the line settings it had before it was opened.
//
// Asynchronous operations: WaitCommEvent completes when a monitored event
// happens, as seen by any wait on its OVERLAPPED record's event. A ReadFile
// or WriteFile that cannot finish at once reports ERROR_IO_PENDING and is
// carried to its end, within the port's time-outs, by GetOverlappedResult
// with waiting. A pending WriteFile whose record has an event is also
// carried on by any wait on that event, which is set when the write has
// ended; a write cut short by its time-out ends successfully with the bytes
// it moved, as the count shows.
//
// A line that goes away while open (a USB adapter pulled out, the far end of
// a pty closed) hangs up: a pending port-event wait ends at once, whatever
// is monitored, and its GetOverlappedResult fails with
// ERROR_DEVICE_NOT_CONNECTED; from then on WaitCommEvent, ClearCommError,
// ReadFile, WriteFile and a pending write fail with that code too.
//
// Events detected: EV_RXCHAR (input waiting); on devices that have modem
// lines and line counters, EV_CTS, EV_DSR, EV_RLSD, EV_RING, EV_BREAK,
// EV_ERR and EV_TXEMPTY, checked every 100 ms while such a kind is
// monitored. A pty has neither, so there those kinds never fire. EV_RXFLAG
// never fires: a terminal cannot look for a character without reading it.

#include "platform/comm/CommDriver.h"
#include "platform/comm/CommTypes.h"
#include "platform/core/WinTypes.h"
#include "platform/comm/CriticalSection.h"
#include "platform/comm/Events.h"
#include "platform/comm/Handles.h"
#include "platform/comm/LastError.h"

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, DWORD* mask);
BOOL GetCommState(HANDLE port, DCB* settings);
BOOL SetCommState(HANDLE port, DCB* settings);
// Reads "baud=B parity=P data=D stop=S" (and the optional keys xon, octs,
// odsr, idsr, dtr, rts, each on/off, dtr also hs, rts also hs/tg) into
// `settings`; keys not given leave their fields as they were. Sets fBinary.
BOOL BuildCommDCBA(const char* text, DCB* settings);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped);
BOOL ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status);
BOOL ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped);
BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* done, BOOL wait);

namespace platform::comm {
// The parser behind BuildCommDCBA, for drivers that keep the standard rule.
BOOL ParseCommSettings(const char* text, DCB* settings);
}  // namespace platform::comm
