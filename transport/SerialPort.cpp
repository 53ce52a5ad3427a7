// SPDX-License-Identifier: MIT
#include "transport/SerialPort.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>

#include "platform/comm/Comm.h"
#include "platform/comm/PortName.h"
#include "platform/core/HandOff.h"
#include "platform/core/MessageBox.h"
#include "platform/core/WinThread.h"
#include "posix/LineDisconnected.h"

namespace {

constexpr UINT SHOW_ERROR_BOX = WM_USER + 100;  // private to the error-box window
constexpr UINT MONITOR_EXIT_CODE = 100;
// The set-up and the start of monitoring begin from a clean line; a write
// never purges (input that arrived meanwhile is the device's reply).
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// The longest the owner's thread waits for room in the write queue. The
// queue has room unless the device stopped reading, and then waiting longer
// only freezes the window.
constexpr auto LONGEST_HAND_OVER_WAIT = std::chrono::milliseconds(200);

// The most bytes one read takes from the port; they are announced one by one.
constexpr DWORD LARGEST_READ = 4096;

// Indexes into waitEvents: the lowest set one wins. Stop, port event and
// write request keep that order; a suspension goes before them all, so that
// once StopMonitoring returns, no later event is served until the restart.
// While a write is under way, its completion takes the write request's
// place: the next request is served once it has ended.
constexpr DWORD SUSPEND_WAKE = 0;
constexpr DWORD STOP = 1;
constexpr DWORD PORT_EVENT = 2;
constexpr DWORD WRITE_REQUEST = 3;

// The notifications for the event kinds that have one, in the order they are sent.
struct KindMessage {
  DWORD kind;
  UINT message;
};
constexpr KindMessage NOTIFIED_KINDS[] = {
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

// The port whose monitoring thread the calling thread is, if any: its error
// boxes are handed to the owner's thread, the others are shown at once.
thread_local const CSerialPort* monitoringThreadOf = nullptr;

}  // namespace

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
      stopRequested(false),
      roomWaiters(0),
      waitsForOwner(false),
      writeFailureShown(false),
      writeIoEvent(nullptr),
      writeIo{},
      writeInFlightLength(0),
      writePending(false),
      readAheadNext(0),
      lineLost(false) {
  InitializeCriticalSection(&portLock);
}

CSerialPort::~CSerialPort() {
  EndMonitoring();
  if (portHandle) CloseHandle(portHandle);
  for (HANDLE event : {stopEvent, overlapped.hEvent, writeRequestEvent, writeDoneEvent, suspendWakeEvent, writeIoEvent}) {
    if (event) CloseHandle(event);
  }
  delete[] writeBuffer;
  DeleteCriticalSection(&portLock);
}

// --- set-up -----------------------------------------------------------------

int CSerialPort::InitPort(CWnd* owner, unsigned int portnr, unsigned int baud, char parity, unsigned int databits,
                          unsigned int stopbits, unsigned long events, unsigned int writebuffersize,
                          unsigned long timeoutMs) {
  // A running thread ends first, and has released the port and the events
  // before they are touched again.
  EndMonitoring();

  // Without every event the thread could neither wait nor be stopped: the
  // port is not opened (an open one is closed) and the caller is told.
  DWORD creationError = ERROR_SUCCESS;
  for (HANDLE* event :
       {&overlapped.hEvent, &writeRequestEvent, &stopEvent, &writeDoneEvent, &suspendWakeEvent, &writeIoEvent}) {
    if (*event) ResetEvent(*event);
    else *event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!*event && creationError == ERROR_SUCCESS) creationError = GetLastError();
  }
  if (creationError != ERROR_SUCCESS) {
    ClosePort();
    SetLastError(creationError);
    return 0;
  }
  SetEvent(writeDoneEvent);  // the write buffer is free
  stopRequested = false;
  waitEvents[STOP] = stopEvent;
  waitEvents[PORT_EVENT] = overlapped.hEvent;
  waitEvents[SUSPEND_WAKE] = suspendWakeEvent;
  waitEvents[WRITE_REQUEST] = writeRequestEvent;

  ownerWindow = owner;
  ownerRef = owner ? owner->Ref() : platform::WindowRef();
  {
    std::lock_guard queue(writeLock);
    delete[] writeBuffer;
    writeBuffer = new char[writebuffersize];
    writeBufferSize = writebuffersize;
    pendingWriteLength = 0;
  }
  writeInFlight.assign(writebuffersize, 0);
  writePending = false;
  lineLost = false;
  readAhead.clear();
  readAheadNext = 0;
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

  // The time-out bounds each read and each whole write: a write's limit
  // does not grow with its length.
  const auto timeout = static_cast<DWORD>(std::min<unsigned long>(timeoutMs, MAXDWORD));
  timeouts = {timeout, timeout, timeout, 0, timeout};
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
  if (failed) {
    // A line that is not set up as asked (a speed it cannot take, say) is
    // no line to talk over: the port closes again, back to its old settings.
    const DWORD error = GetLastError();
    ProcessErrorMessage(failed);
    CloseHandle(portHandle);
    portHandle = nullptr;
    SetLastError(error);
    return 0;
  }

  PurgeComm(portHandle, PURGE_ALL);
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
  // Made here, on the owner's thread, whose event loop delivers the calls.
  monitorCalls = std::make_unique<platform::HandOff>(
      [this](WPARAM message, LPARAM lParam) { DeliverFromMonitor(message, lParam); });
  if (!monitorCalls->IsValid()) {
    monitorCalls.reset();
    return 0;
  }
  // Started suspended so that this object, not the thread, owns the thread
  // object: EndMonitoring joins it before the port's handles are reused.
  CWinThread* thread = AfxBeginThread(CommThread, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!thread) {
    monitorCalls.reset();
    return 0;
  }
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
    // The thread holds at once, not after its next event; in a receive pass
    // it holds before announcing the next byte, and it writes nothing more.
    SetEvent(suspendWakeEvent);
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
  RequestStop();
  RestartMonitoring();  // a suspended thread must run to see the stop
}

void CSerialPort::RequestStop() {
  stopRequested = true;
  if (stopEvent) SetEvent(stopEvent);
}

bool CSerialPort::MonitorAlive() const { return monitorThread && !monitorThread->HasEnded(); }

void CSerialPort::EndMonitoring() {
  if (!monitorThread) return;
  RequestStop();
  RestartMonitoring();
  // Releases a notification or error box the thread is waiting on, so the
  // join below never waits for this (the GUI) thread. Nothing else the
  // thread does waits for long: its writes and reads never block.
  monitorCalls->Close();
  monitorThread->Join();
  delete monitorThread;
  monitorThread = nullptr;
  monitorCalls.reset();
}

UINT CSerialPort::CommThread(void* parameter) {
  auto* port = static_cast<CSerialPort*>(parameter);
  monitoringThreadOf = port;
  port->monitorRunning = TRUE;
  {
    PortLock lock(port->portLock);
    if (port->portHandle) PurgeComm(port->portHandle, PURGE_ALL);
  }
  DWORD firedEvents = 0;
  COMSTAT status{};
  // A line that goes away (see NoteLineLost) ends the loop from wherever
  // it is seen; the box that says so comes once the port is released.
  while (!port->lineLost) {
    if (WaitCommEvent(port->portHandle, &firedEvents, &port->overlapped)) {
      DWORD errors = 0;
      {
        PortLock lock(port->portLock);
        if (!ClearCommError(port->portHandle, &errors, &status)) {
          status.cbInQue = 0;
          port->NoteLineLost(GetLastError());
        }
      }
      if (status.cbInQue == 0) continue;  // an event with nothing to read announces nothing
    } else {
      // Pending is the normal case; an invalid parameter means a wait is
      // still pending from before, or no events are monitored.
      const DWORD error = GetLastError();
      if (port->NoteLineLost(error)) break;
      if (error != ERROR_IO_PENDING && error != ERROR_INVALID_PARAMETER) port->ProcessErrorMessage("WaitCommEvent()");
    }

    DWORD index = WAIT_FAILED;
    for (;;) {
      AfxSuspensionPoint();
      port->waitEvents[WRITE_REQUEST] = port->writePending ? port->writeIoEvent : port->writeRequestEvent;
      index = WaitForMultipleObjects(4, port->waitEvents, FALSE, INFINITE);
      if (index != WAIT_OBJECT_0 + SUSPEND_WAKE) break;
      ResetEvent(port->suspendWakeEvent);
    }

    if (index == WAIT_OBJECT_0 + STOP) break;
    if (index == WAIT_OBJECT_0 + PORT_EVENT) {
      // A wait that ended because the line went away announces nothing.
      DWORD unused = 0;
      if (!GetOverlappedResult(port->portHandle, &port->overlapped, &unused, FALSE) &&
          port->NoteLineLost(GetLastError())) {
        break;
      }
      // The notifications follow the monitored set, not the kind that fired.
      DWORD monitored = 0;
      GetCommMask(port->portHandle, &monitored);
      for (const KindMessage& entry : NOTIFIED_KINDS) {
        if (monitored & entry.kind) port->Notify(entry.message);
      }
      if (monitored & EV_RXCHAR) ReceiveChar(port, status);
    } else if (index == WAIT_OBJECT_0 + WRITE_REQUEST) {
      if (port->writePending) port->FinishPendingWrite();
      else WriteChar(port);
    } else {
      // The wait itself failed: a thread that cannot wait cannot be told to
      // stop either. It ends, after saying so, rather than spin.
      port->ProcessErrorMessage("WaitForMultipleObjects()");
      break;
    }
  }

  port->monitorRunning = FALSE;
  {
    // An owner waiting for room in the write queue stops waiting.
    std::lock_guard queue(port->writeLock);
    port->writeRoom.notify_all();
  }
  {
    PortLock lock(port->portLock);
    // A write still under way (to a device that stopped reading) is abandoned.
    if (port->writePending) PurgeComm(port->portHandle, PURGE_TXABORT);
    port->writePending = false;
    CloseHandle(port->portHandle);
    port->portHandle = nullptr;
  }
  // Told once the port is free again, so the device can come back while
  // the box is up; nothing else is reported about a line that went away.
  if (port->lineLost) {
    const std::string text = posix::SerialLineDisconnectedText(
        port->portNumber, posix::DevicePathForCom(port->portNumber));
    port->ShowErrorBox(CString(text.c_str()));
  }
  // The events stay with the object (reset and reused by the next InitPort,
  // closed by the destructor): the owner's thread may be using them.
  AfxEndThread(MONITOR_EXIT_CODE);
}

void CSerialPort::ReceiveChar(CSerialPort* port, COMSTAT status) {
  // Every byte waiting is read, also those arriving meanwhile: all that is
  // waiting in one read, then each byte is queued and announced on its own.
  // A stop request ends the pass early so that a steady stream cannot hold
  // it, and a suspension holds it before the next announcement.
  for (;;) {
    if (port->stopRequested || port->lineLost) return;
    if (port->readAheadNext == port->readAhead.size()) {
      if (!port->ReadWaiting(status)) return;
      continue;
    }
    AfxSuspensionPoint();
    if (port->stopRequested) return;
    {
      std::lock_guard queueLock(port->receiveQueueLock);
      port->receiveQueue.push_back(port->readAhead[port->readAheadNext++]);
    }
    port->Notify(WM_SERIAL_RXCHAR);
  }
}

bool CSerialPort::ReadWaiting(COMSTAT& status) {
  readAhead.clear();
  readAheadNext = 0;
  const char* failed = nullptr;
  DWORD got = 0;
  {
    PortLock lock(portLock);
    DWORD errors = 0;
    // A status read that fails counts as nothing waiting: a stale count
    // would start a read that waits for bytes that are not there.
    if (!ClearCommError(portHandle, &errors, &status)) {
      NoteLineLost(GetLastError());
      return false;
    }
    if (status.cbInQue == 0) return false;
    // The bytes are waiting, so the read completes at once.
    readAhead.resize(std::min(status.cbInQue, LARGEST_READ));
    OVERLAPPED io{};
    if (!ReadFile(portHandle, readAhead.data(), static_cast<DWORD>(readAhead.size()), &got, &io)) {
      if (GetLastError() != ERROR_IO_PENDING) failed = "ReadFile()";
      else if (!GetOverlappedResult(portHandle, &io, &got, TRUE)) failed = "GetOverlappedResults() in ReadFile()";
    }
  }
  readAhead.resize(failed ? 0 : got);
  if (failed && NoteLineLost(GetLastError())) return false;
  // Boxes are shown without portLock, so the owner's thread is never kept
  // waiting for the lock behind a box it has to close.
  if (failed) ProcessErrorMessage(failed);
  return true;  // the pass goes on with the next status read
}

void CSerialPort::WriteChar(CSerialPort* port) {
  ResetEvent(port->writeRequestEvent);
  DWORD length = 0;
  {
    std::lock_guard queue(port->writeLock);
    length = port->pendingWriteLength;
    if (length == 0) return;
    std::memcpy(port->writeInFlight.data(), port->writeBuffer, length);
    port->pendingWriteLength = 0;
    port->writeRoom.notify_all();
  }
  // Started here and, if the device cannot take it all at once, ended by a
  // later turn of the loop when writeIoEvent is set; meanwhile the thread
  // reads, and a stop abandons it.
  port->writeIo = {};
  port->writeIo.hEvent = port->writeIoEvent;
  port->writeInFlightLength = length;
  DWORD sent = 0;
  const char* failed = nullptr;
  {
    PortLock lock(port->portLock);
    if (!WriteFile(port->portHandle, port->writeInFlight.data(), length, &sent, &port->writeIo)) {
      if (GetLastError() == ERROR_IO_PENDING) {
        port->writePending = true;
        return;
      }
      failed = "WriteFile()";
    }
  }
  port->EndWritePass(failed, sent);
}

void CSerialPort::FinishPendingWrite() {
  DWORD sent = 0;
  const char* failed = nullptr;
  {
    PortLock lock(portLock);
    // The write has ended (its event is set), so this does not wait.
    if (!GetOverlappedResult(portHandle, &writeIo, &sent, TRUE)) failed = "GetOverlappedResults() in WriteFile()";
  }
  writePending = false;
  EndWritePass(failed, sent);
}

void CSerialPort::EndWritePass(const char* failed, DWORD sent) {
  // A line that went away is told once, as the thread ends, not as a write.
  if (failed && NoteLineLost(GetLastError())) {
    failed = nullptr;
  } else if (!failed && sent < writeInFlightLength) {
    // A write cut short by its time-out did not go out: the operator is told.
    SetLastError(ERROR_SEM_TIMEOUT);
    failed = "WriteFile()";
  }
  {
    std::lock_guard queue(writeLock);
    if (pendingWriteLength == 0) SetEvent(writeDoneEvent);
  }
  if (failed) ReportWriteFailure(failed);
}

void CSerialPort::ReportWriteFailure(const char* operation) {
  // One box about writes at a time: a device that stopped reading must not
  // stack a box for every message behind it.
  bool showing = false;
  if (!writeFailureShown.compare_exchange_strong(showing, true)) return;
  ProcessErrorMessage(operation);
  writeFailureShown = false;
}

void CSerialPort::Notify(UINT message) {
  if (!ownerWindow) return;
  BeginWaitForOwner();
  monitorCalls->Call(message, static_cast<LPARAM>(portNumber));
  EndWaitForOwner();
}

void CSerialPort::DeliverFromMonitor(WPARAM message, LPARAM lParam) {
  if (message == SHOW_ERROR_BOX) {
    platform::ShowMessageBox(nullptr, *reinterpret_cast<const CString*>(lParam), "Application Error",
                             MB_ICONERROR | MB_OK);
    return;
  }
  // An owner window that is gone misses the notification; the byte stays
  // in the receive queue, as it would for an owner that did not read it.
  if (CWnd* owner = ownerRef.Get()) owner->SendMessage(static_cast<UINT>(message), 0, lParam);
}

void CSerialPort::BeginWaitForOwner() {
  waitsForOwner = true;
  // An owner waiting for room in the write queue would wait in vain now.
  if (roomWaiters > 0) {
    std::lock_guard queue(writeLock);
    writeRoom.notify_all();
  }
}

void CSerialPort::EndWaitForOwner() { waitsForOwner = false; }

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

  const auto size = static_cast<DWORD>(length);
  std::unique_lock queue(writeLock);
  const auto fits = [&] { return writeBufferSize - pendingWriteLength >= size; };
  if (!fits()) {
    // Room comes only from the thread's next write pass. Waiting is of no
    // use while the thread is held, ending, or waiting for this thread.
    const bool mayWait = MonitorAlive() && !suspended;
    ++roomWaiters;
    if (mayWait) {
      writeRoom.wait_for(queue, LONGEST_HAND_OVER_WAIT,
                         [&] { return fits() || stopRequested || !monitorRunning || waitsForOwner; });
    }
    --roomWaiters;
    if (!fits()) {
      queue.unlock();
      if (!monitorRunning) return;  // the thread ended meanwhile: no thread will write it
      SetLastError(ERROR_SEM_TIMEOUT);
      ReportWriteFailure("WriteToPort()");
      return;
    }
  }
  std::memcpy(writeBuffer + pendingWriteLength, data, size);
  pendingWriteLength += size;
  ResetEvent(writeDoneEvent);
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

bool CSerialPort::NoteLineLost(DWORD error) {
  if (error == ERROR_DEVICE_NOT_CONNECTED) lineLost = true;
  return lineLost;
}

void CSerialPort::ProcessErrorMessage(const char* operation) {
  char* systemText = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(),
                 LANG_USER_DEFAULT, reinterpret_cast<char*>(&systemText), 0, nullptr);
  CString text;
  text.Format("WARNING:  %s Failed with the following error: \n%s\nPort: %u\n", operation,
              systemText ? systemText : "", portNumber);
  LocalFree(systemText);
  ShowErrorBox(text);
}

void CSerialPort::ShowErrorBox(const CString& text) {
  // On the owner's thread the box is shown at once; from the monitoring
  // thread it is handed to the owner's thread, and the thread waits for it
  // (a close releases that wait).
  if (monitoringThreadOf != this) {
    DeliverFromMonitor(SHOW_ERROR_BOX, reinterpret_cast<LPARAM>(&text));
    return;
  }
  BeginWaitForOwner();
  monitorCalls->Call(SHOW_ERROR_BOX, reinterpret_cast<LPARAM>(&text));
  EndWaitForOwner();
}
