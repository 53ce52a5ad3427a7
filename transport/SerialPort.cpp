// SPDX-License-Identifier: MIT
#include "transport/SerialPort.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/comm/Comm.h"
#include "platform/core/MessageBox.h"

namespace {

constexpr UINT kShowErrorBox = WM_USER + 100;  // private to the error-box window
constexpr UINT kMonitorExitCode = 100;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// Before a write: input nobody read is discarded, but not the output queue.
// A write is complete once its bytes are queued, not sent; clearing the
// queue would cut off the tail of the message written just before.
constexpr DWORD kPurgeBeforeWrite = PURGE_TXABORT | PURGE_RXABORT | PURGE_RXCLEAR;

// Indexes into waitEvents: the lowest set one wins. Stop, port event and
// write request keep that order; a suspension goes before them all, so that
// once StopMonitoring returns, no later event is served until the restart.
constexpr DWORD kSuspendWake = 0;
constexpr DWORD kStop = 1;
constexpr DWORD kPortEvent = 2;
constexpr DWORD kWriteRequest = 3;

// The notifications for the event kinds that have one, in the order they are sent.
struct KindMessage {
  DWORD kind;
  UINT message;
};
constexpr KindMessage kNotifiedKinds[] = {
    {EV_CTS, WM_SERIAL_CTS}, {EV_RXFLAG, WM_SERIAL_RXFLAG}, {EV_BREAK, WM_SERIAL_BREAK},
    {EV_ERR, WM_SERIAL_ERR}, {EV_RING, WM_SERIAL_RING},
};

// Holds portLock for one scope.
class PortLock {
 public:
  explicit PortLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~PortLock() { LeaveCriticalSection(&section_); }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

}  // namespace

// Shows the error boxes on the GUI thread. The monitoring thread reaches it
// through notifyChannel, so closing the port releases a thread that waits
// for a box to be shown.
class CSerialPort::ErrorBoxWindow : public CWnd {
 public:
  ~ErrorBoxWindow() override { ReleasePendingSends(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    if (message != kShowErrorBox) return 0;
    platform::ShowMessageBox(nullptr, *reinterpret_cast<const CString*>(lParam), "Application Error",
                             MB_ICONERROR | MB_OK);
    return 1;
  }
};

CSerialPort::CSerialPort()
    : monitorThread(nullptr),
      monitorRunning(FALSE),
      stopEvent(nullptr),
      writeRequestEvent(nullptr),
      writeDoneEvent(nullptr),
      waitEvents{},
      overlapped{},
      timeouts{},
      portSettings{},
      ownerWindow(nullptr),
      portNumber(0),
      writeBuffer(nullptr),
      eventMask(0),
      writeBufferSize(0),
      pendingWriteLength(0),
      portHandle(nullptr),
      suspendWakeEvent(nullptr),
      suspended(false),
      writeClaimable(false),
      errorBoxWindow(new ErrorBoxWindow) {
  InitializeCriticalSection(&portLock);
}

CSerialPort::~CSerialPort() {
  EndMonitoring();
  if (portHandle) CloseHandle(portHandle);
  for (HANDLE event : {stopEvent, overlapped.hEvent, writeRequestEvent, writeDoneEvent, suspendWakeEvent}) {
    if (event) CloseHandle(event);
  }
  delete[] writeBuffer;
  delete errorBoxWindow;
  DeleteCriticalSection(&portLock);
}

// --- set-up -----------------------------------------------------------------

int CSerialPort::InitPort(CWnd* owner, unsigned int portnr, unsigned int baud, char parity, unsigned int databits,
                          unsigned int stopbits, unsigned long events, unsigned int writebuffersize,
                          unsigned long timeoutMs) {
  // A running thread ends first, and has released the port and the events
  // before they are touched again.
  EndMonitoring();

  for (HANDLE* event : {&overlapped.hEvent, &writeRequestEvent, &stopEvent, &writeDoneEvent, &suspendWakeEvent}) {
    if (*event) ResetEvent(*event);
    else *event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  SetEvent(writeDoneEvent);  // the write buffer is free
  writeClaimable = false;
  waitEvents[kStop] = stopEvent;
  waitEvents[kPortEvent] = overlapped.hEvent;
  waitEvents[kSuspendWake] = suspendWakeEvent;
  waitEvents[kWriteRequest] = writeRequestEvent;

  ownerWindow = owner;
  delete[] writeBuffer;
  writeBuffer = new char[writebuffersize];
  writeBufferSize = writebuffersize;
  pendingWriteLength = 0;
  portNumber = portnr;
  eventMask = static_cast<DWORD>(events);

  PortLock lock(portLock);
  if (portHandle) {
    CloseHandle(portHandle);
    portHandle = nullptr;
  }

  CString path;
  path.Format("\\\\.\\COM%u", portnr);
  CString settings;
  settings.Format("baud=%u parity=%c data=%u stop=%u", baud, parity, databits, stopbits);

  HANDLE opened = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                              nullptr);
  // A port that cannot be opened leaves no handle, so GetComState gives 0.
  if (opened == INVALID_HANDLE_VALUE) return 0;
  portHandle = opened;

  const auto timeout = static_cast<DWORD>(std::min<unsigned long>(timeoutMs, MAXDWORD));
  timeouts = {timeout, timeout, timeout, timeout, timeout};
  const char* failed = nullptr;
  if (!SetCommTimeouts(portHandle, &timeouts)) {
    failed = "SetCommTimeouts()";
  } else if (!SetCommMask(portHandle, eventMask)) {
    failed = "SetCommMask()";
  } else if (!GetCommState(portHandle, &portSettings)) {
    failed = "GetCommState()";
  } else {
    portSettings.fRtsControl = RTS_CONTROL_ENABLE;
    if (!BuildCommDCBA(settings, &portSettings)) failed = "BuildCommDCB()";
    else if (!SetCommState(portHandle, &portSettings)) failed = "SetCommState()";
  }
  if (failed) ProcessErrorMessage(failed);

  PurgeComm(portHandle, kPurgeAll);
  std::lock_guard queueLock(receiveQueueLock);
  receiveQueue.clear();
  return 1;
}

// --- the monitoring thread --------------------------------------------------

int CSerialPort::StartMonitoring() {
  if (monitorThread) {
    if (MonitorAlive()) return 0;  // one thread per port
    EndMonitoring();               // reap the one that ended
  }
  if (!GetComState()) return 0;
  // Started suspended so that this object, not the thread, owns the thread
  // object: EndMonitoring joins it before the port's handles are reused.
  CWinThread* thread = AfxBeginThread(CommThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!thread) return 0;
  thread->m_bAutoDelete = FALSE;
  monitorThread = thread;
  suspended = false;
  thread->ResumeThread();
  return 1;
}

int CSerialPort::StopMonitoring() {
  if (MonitorAlive() && !suspended) {
    monitorThread->SuspendThread();
    suspended = true;
    SetEvent(suspendWakeEvent);  // the thread holds at once, not after its next event
  }
  return 1;
}

int CSerialPort::RestartMonitoring() {
  if (monitorThread && suspended) {
    monitorThread->ResumeThread();
    suspended = false;
  }
  return 1;
}

void CSerialPort::ClosePort() {
  if (!MonitorAlive()) {
    // No thread to close the port as it ends: close it now.
    PortLock lock(portLock);
    if (portHandle) CloseHandle(portHandle);
    portHandle = nullptr;
    return;
  }
  SetEvent(stopEvent);
  RestartMonitoring();  // a suspended thread must run to see the stop
}

bool CSerialPort::MonitorAlive() const { return monitorThread && !monitorThread->HasEnded(); }

void CSerialPort::EndMonitoring() {
  if (!monitorThread) return;
  SetEvent(stopEvent);
  RestartMonitoring();
  // Releases a notification or error box the thread is waiting on, so the
  // join below never waits for this (the GUI) thread.
  notifyChannel.Close();
  monitorThread->Join();
  delete monitorThread;
  monitorThread = nullptr;
  notifyChannel.Open();
}

UINT CSerialPort::CommThread(void* parameter) {
  auto* port = static_cast<CSerialPort*>(parameter);
  port->monitorRunning = TRUE;
  {
    PortLock lock(port->portLock);
    if (port->portHandle) PurgeComm(port->portHandle, kPurgeAll);
  }
  DWORD firedEvents = 0;
  COMSTAT status{};
  for (;;) {
    if (WaitCommEvent(port->portHandle, &firedEvents, &port->overlapped)) {
      DWORD errors = 0;
      {
        PortLock lock(port->portLock);
        if (!ClearCommError(port->portHandle, &errors, &status)) status.cbInQue = 0;
      }
      if (status.cbInQue == 0) continue;  // an event with nothing to read announces nothing
    } else {
      // Pending is the normal case; an invalid parameter means a wait is
      // still pending from before, or no events are monitored.
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING && error != ERROR_INVALID_PARAMETER) port->ProcessErrorMessage("WaitCommEvent()");
    }

    DWORD index = WAIT_FAILED;
    for (;;) {
      AfxSuspensionPoint();
      index = WaitForMultipleObjects(4, port->waitEvents, FALSE, INFINITE);
      if (index != WAIT_OBJECT_0 + kSuspendWake) break;
      ResetEvent(port->suspendWakeEvent);
    }

    if (index == WAIT_OBJECT_0 + kStop) break;
    if (index == WAIT_OBJECT_0 + kPortEvent) {
      // The notifications follow the monitored set, not the kind that fired.
      DWORD monitored = 0;
      GetCommMask(port->portHandle, &monitored);
      for (const KindMessage& entry : kNotifiedKinds) {
        if (monitored & entry.kind) port->Notify(entry.message);
      }
      if (monitored & EV_RXCHAR) ReceiveChar(port, status);
    } else if (index == WAIT_OBJECT_0 + kWriteRequest) {
      WriteChar(port);
    }
  }

  port->monitorRunning = FALSE;
  {
    PortLock lock(port->portLock);
    CloseHandle(port->portHandle);
    port->portHandle = nullptr;
  }
  // The events stay with the object (reset and reused by the next InitPort,
  // closed by the destructor): the owner's thread may be using them.
  AfxEndThread(kMonitorExitCode);
}

void CSerialPort::ReceiveChar(CSerialPort* port, COMSTAT status) {
  // Every byte waiting is read, also those arriving meanwhile; a stop
  // request ends the pass early so that a steady stream cannot hold it.
  while (!port->IsSet(port->stopEvent)) {
    BYTE byte = 0;
    DWORD got = 0;
    const char* failed = nullptr;
    {
      PortLock lock(port->portLock);
      DWORD errors = 0;
      // A status read that fails counts as nothing waiting: a stale count
      // would start a read that waits for a byte that is not there.
      if (!ClearCommError(port->portHandle, &errors, &status) || status.cbInQue == 0) return;
      OVERLAPPED io{};
      if (!ReadFile(port->portHandle, &byte, 1, &got, &io)) {
        if (GetLastError() != ERROR_IO_PENDING) failed = "ReadFile()";
        else if (!GetOverlappedResult(port->portHandle, &io, &got, TRUE)) failed = "GetOverlappedResults() in ReadFile()";
      }
    }
    // Boxes are shown without portLock, so the owner's thread is never kept
    // waiting for the lock behind a box it has to close.
    if (failed) {
      port->ProcessErrorMessage(failed);
      continue;
    }
    if (got == 0) continue;  // no byte came: nothing to queue or announce
    {
      std::lock_guard queueLock(port->receiveQueueLock);
      port->receiveQueue.push_back(byte);
    }
    port->Notify(WM_SERIAL_RXCHAR);
  }
}

void CSerialPort::WriteChar(CSerialPort* port) {
  ResetEvent(port->writeRequestEvent);
  // The owner's thread may have written the message itself (see HandOver).
  if (!port->writeClaimable.exchange(false)) return;
  const char* failed = port->WritePendingMessage();
  // The buffer is free before any box: the owner may write again while the box is up.
  SetEvent(port->writeDoneEvent);
  if (failed) port->ProcessErrorMessage(failed);
}

const char* CSerialPort::WritePendingMessage() {
  PortLock lock(portLock);
  PurgeComm(portHandle, kPurgeBeforeWrite);
  OVERLAPPED io{};
  DWORD sent = 0;
  if (WriteFile(portHandle, writeBuffer, pendingWriteLength, &sent, &io)) return nullptr;
  if (GetLastError() != ERROR_IO_PENDING) return "WriteFile()";
  // A write cut short by the write time-out is not noticed: `sent` is not compared.
  if (!GetOverlappedResult(portHandle, &io, &sent, TRUE)) return "GetOverlappedResults() in WriteFile()";
  return nullptr;
}

void CSerialPort::Notify(UINT message) {
  if (ownerWindow) ownerWindow->SendMessageVia(notifyChannel, message, 0, static_cast<LPARAM>(portNumber));
}

bool CSerialPort::IsSet(HANDLE event) const { return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// --- writing ----------------------------------------------------------------

void CSerialPort::WriteToPort(char* text) { WriteToPort(static_cast<const char*>(text)); }
void CSerialPort::WriteToPort(const char* text) {
  if (text) HandOver(text, static_cast<long>(std::strlen(text)));  // the NUL is not sent
}
void CSerialPort::WriteToPort(char* data, int length) { HandOver(data, length); }
void CSerialPort::WriteToPort(unsigned char* data, int length) { HandOver(data, length); }
void CSerialPort::WriteToPort(const char* data, int length) { HandOver(data, length); }

void CSerialPort::HandOver(const void* data, long length) {
  // Too long for the buffer: dropped whole, as a cut message is of no use.
  if (!data || length < 0 || !writeBuffer || static_cast<unsigned long>(length) > writeBufferSize) return;
  if (!writeDoneEvent || !GetComState()) return;  // no port to write to

  if (!IsSet(writeDoneEvent)) {
    // The previous message is not written yet. Waiting for the thread could
    // wait for ever: the thread may itself be waiting for this thread (a
    // notification, perhaps the very one being handled now). So the first
    // to claim the message writes it; if the thread has claimed it, its
    // write needs nothing from this thread and the wait below is short.
    if (!MonitorAlive() || IsSet(stopEvent)) return;  // no thread will write it: the new message is dropped
    if (writeClaimable.exchange(false)) {
      ResetEvent(writeRequestEvent);
      const char* failed = WritePendingMessage();
      SetEvent(writeDoneEvent);
      if (failed) ProcessErrorMessage(failed);
    }
    WaitForSingleObject(writeDoneEvent, INFINITE);
  }

  ResetEvent(writeDoneEvent);
  std::memcpy(writeBuffer, data, static_cast<std::size_t>(length));
  pendingWriteLength = static_cast<DWORD>(length);
  writeClaimable = true;
  SetEvent(writeRequestEvent);
}

// --- reading and state ------------------------------------------------------

unsigned int CSerialPort::GetRxBufData() {
  std::lock_guard queueLock(receiveQueueLock);
  if (receiveQueue.empty()) return 0;
  const UINT byte = receiveQueue.front();
  receiveQueue.pop_front();
  return byte;
}

int CSerialPort::GetComState() {
  PortLock lock(portLock);
  return portHandle ? 1 : 0;
}

unsigned long CSerialPort::GetCommEvents() { return eventMask; }
DCB CSerialPort::GetDCB() { return portSettings; }
unsigned long CSerialPort::GetWriteBufferSize() { return writeBufferSize; }

// --- the error box ----------------------------------------------------------

void CSerialPort::ProcessErrorMessage(const char* operation) {
  char* systemText = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(),
                 LANG_USER_DEFAULT, reinterpret_cast<char*>(&systemText), 0, nullptr);
  CString text;
  text.Format("WARNING:  %s Failed with the following error: \n%s\nPort: %u\n", operation,
              systemText ? systemText : "", portNumber);
  LocalFree(systemText);
  // On the owner's thread the box is shown at once; from the monitoring
  // thread it is handed to the GUI thread, and the thread waits for it.
  errorBoxWindow->SendMessageVia(notifyChannel, kShowErrorBox, 0, reinterpret_cast<LPARAM>(&text));
}
