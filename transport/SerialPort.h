// SPDX-License-Identifier: MIT
#pragma once
// CSerialPort: the serial-line transport. One object opens one COM port, sets
// its line settings, time-outs and monitored events, and runs a monitoring
// thread that reads incoming bytes into a receive queue (announcing each with
// WM_SERIAL_RXCHAR), announces the other monitored events, and writes the
// messages handed over by WriteToPort. It also keeps a list of port names
// read from a registry key.
//
// Calling order: InitPort; StartMonitoring; WriteToPort calls and
// notifications, each WM_SERIAL_RXCHAR answered by one GetRxBufData;
// ClosePort. Calls out of that order are harmless: a write that no thread
// will serve is dropped, Stop/RestartMonitoring without a thread do nothing,
// a second StartMonitoring starts nothing (gives 0), ClosePort without a
// thread closes the port itself, and the destructor ends a running thread
// and closes the port.
//
// The owner's thread never waits on the device: WriteToPort queues the
// message for the monitoring thread, which writes it while it goes on
// reading; a write that cannot go out within the port's time-out (or a
// message for which the queue has no room in time) is reported in the
// error box. A write never discards received input. The time-out argument
// of InitPort is the longest a whole write may take (not a time per byte);
// 0 means no limit, and ClosePort still ends a write that waits for ever.
//
// A line that goes away under a monitored port (a USB adapter pulled out,
// the far end of a pty closed) is noticed at once, idle or not: the thread
// ends, closing the port so the device can be plugged in again, and then
// shows one error box naming the port and saying the line was disconnected
// (in place of any box about the reads or writes it cut short). GetComState
// then gives 0; ClosePort does nothing more.
//
// Delivery: each notification runs the owner window's handler on the thread
// that started monitoring (the owner's, in Chronel the GUI thread) through
// its running Qt event loop, and the monitoring thread waits until it has
// returned. The hand-off (platform/core/HandOff.h) wakes that thread through
// one eventfd and lets the monitoring thread wait on a condition variable:
// nothing is allocated or posted per byte. An owner window destroyed while
// the port is monitored misses the later notifications (its bytes stay in
// the receive queue).
//
// All public operations are called on the owner's (GUI) thread, InitPort and
// the destructor not from inside a handler of this port's notifications.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/comm/CommTypes.h"
#include "platform/comm/CriticalSection.h"
#include "platform/comm/RegistryTypes.h"
#include "platform/core/Exceptions.h"  // what GetComI throws
#include "platform/core/CString.h"
#include "platform/core/WinIntegers.h"
#include "platform/core/Wnd.h"
#include "transport/TransportExport.h"

constexpr platform::win::UINT WM_SERIAL_BREAK = platform::win::WM_USER + 1;
constexpr platform::win::UINT WM_SERIAL_CTS = platform::win::WM_USER + 2;
constexpr platform::win::UINT WM_SERIAL_ERR = platform::win::WM_USER + 4;
constexpr platform::win::UINT WM_SERIAL_RING = platform::win::WM_USER + 5;
constexpr platform::win::UINT WM_SERIAL_RXCHAR = platform::win::WM_USER + 7;
constexpr platform::win::UINT WM_SERIAL_RXFLAG = platform::win::WM_USER + 8;

namespace platform {
class HandOff;
namespace win {
class CWinThread;
}  // namespace win
}  // namespace platform

class CHRONEL_TRANSPORT_API CSerialPort {
 public:
  CSerialPort();
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens COM`portNumber` (see posix/ComDeviceTable.h for the
  // device) and sets it up. Gives 1 when the port is open with the settings
  // asked for. Gives 0 when the port cannot be opened (no box), when its
  // events cannot be created (no box), or when a set-up step failed (its
  // error box is shown and the port is closed again); GetLastError then
  // says why (see platform/comm/SerialOpenFailure.h for the texts).
  int InitPort(CWnd* owner, unsigned int portNumber, unsigned int baudRate, char parity, unsigned int dataBits,
               unsigned int stopBits, unsigned long events, unsigned int writeBufferSize, unsigned long timeoutMs);
  int StartMonitoring();
  int StopMonitoring();
  int RestartMonitoring();
  void ClosePort();

  // Queues a message for the monitoring thread and returns; messages go out
  // in order. The queue holds the write buffer's size. When it has no room,
  // waits a moment for the thread to make some, but not while the thread is
  // suspended or waiting for this thread: such a message is dropped and the
  // error box says so. A message longer than the write buffer, or one that
  // no thread will ever write, is dropped.
  void WriteToPort(char* text);
  void WriteToPort(const char* text);
  void WriteToPort(char* data, int length);
  void WriteToPort(unsigned char* data, int length);
  void WriteToPort(const char* data, int length);

  // The oldest received byte (0..255), removed; 0 when none is waiting.
  unsigned int GetRxBufData();
  int GetComState();
  unsigned long GetCommEvents();
  platform::win::DCB GetDCB();
  unsigned long GetWriteBufferSize();

  // The port-name list, filled from the values of a registry key. GetComI
  // throws a CInvalidArgException* for an index outside the list; the
  // catcher calls its Delete().
  int GetComCount();
  CString GetComI(int index);
  int RegService(platform::win::HKEY key, const char* path);

 protected:
  static platform::win::UINT CommThread(void* parameter);
  static void ReceiveChar(CSerialPort* port, platform::win::COMSTAT status);
  static void WriteChar(CSerialPort* port);
  void ProcessErrorMessage(const char* operation);

 private:
  // The platform names of the members below; a program using the library
  // sees them only as platform::win::NAME (see WinIntegers.h).
  using BOOL = platform::win::BOOL;
  using BYTE = platform::win::BYTE;
  using DWORD = platform::win::DWORD;
  using UINT = platform::win::UINT;
  using WPARAM = platform::win::WPARAM;
  using LPARAM = platform::win::LPARAM;
  using HANDLE = platform::win::HANDLE;
  using COMSTAT = platform::win::COMSTAT;
  using COMMTIMEOUTS = platform::win::COMMTIMEOUTS;
  using CRITICAL_SECTION = platform::win::CRITICAL_SECTION;
  using DCB = platform::win::DCB;
  using OVERLAPPED = platform::win::OVERLAPPED;
  using CStringArray = platform::win::CStringArray;
  using CWinThread = platform::win::CWinThread;

  // Sends a notification to the owner and waits until it was handled (or
  // the port is being closed).
  void Notify(UINT message);
  // Runs on the owner's thread for each call the monitoring thread hands
  // over: a notification for the owner window, or an error box to show.
  void DeliverFromMonitor(WPARAM message, LPARAM lParam);
  // Around every wait of the monitoring thread for the owner's thread.
  void BeginWaitForOwner();
  void EndWaitForOwner();
  // Ends the monitoring thread, if any, and waits until it has let go of the
  // port; never blocks a notification the thread is sending meanwhile.
  void EndMonitoring();
  void RequestStop();
  bool MonitorAlive() const;
  // The WriteToPort forms share this: queues the message, or drops it.
  void HandOver(const void* data, long length);
  // Reads every byte waiting into the read-ahead buffer; false when none was.
  bool ReadWaiting(COMSTAT& status);
  // The end of a write pass: the outcome told, the buffer marked free.
  void EndWritePass(const char* failed, DWORD sent);
  void FinishPendingWrite();
  // Shows a write's error box, unless one about writes is up already.
  void ReportWriteFailure(const char* operation);
  // Whether `error`, left by a port operation that failed, says the line
  // went away (a USB adapter pulled out, a pty's far end closed); if so the
  // thread ends, releasing the port, and says so in one box. Gives whether
  // the line is gone. Only the monitoring thread calls it.
  bool NoteLineLost(DWORD error);
  // The error box, with the caption "Application Error".
  void ShowErrorBox(const CString& text);

  CWinThread* monitorThread;
  CRITICAL_SECTION portLock;
  std::atomic<BOOL> monitorRunning;
  HANDLE stopEvent;
  HANDLE writeRequestEvent;
  HANDLE writeDoneEvent;
  HANDLE waitEvents[4];  // by priority: the wake-up for a suspension, stop, port event, write request
  OVERLAPPED overlapped;
  COMMTIMEOUTS timeouts;
  DCB portSettings;
  CWnd* ownerWindow;
  platform::WindowRef ownerRef;  // the owner as the owner's thread sees it: null once it is gone
  UINT portNumber;
  char* writeBuffer;
  DWORD eventMask;
  DWORD writeBufferSize;
  DWORD pendingWriteLength;
  HANDLE portHandle;
  std::deque<UINT> receiveQueue;
  CStringArray portNames;

  // Beyond the fields above: what makes the thread hand-offs sound.
  HANDLE suspendWakeEvent;       // wakes the thread's wait so a suspension takes hold at once
  bool suspended;                // StopMonitoring suspended the thread and RestartMonitoring has not resumed it
  std::atomic<bool> stopRequested;  // ClosePort asked the thread to end; read before every notification
  std::mutex receiveQueueLock;   // lets GetRxBufData be called at any time
  // The thread's notifications and error boxes, one monitoring thread's
  // worth: made by StartMonitoring on the owner's thread, closed (releasing
  // a call that waits) and dropped by EndMonitoring once the thread is gone.
  std::unique_ptr<platform::HandOff> monitorCalls;

  // The write queue: writeBuffer holds pendingWriteLength bytes not yet
  // taken by a write pass, guarded by writeLock. The owner's thread waits on
  // writeRoom, briefly, when a message does not fit.
  std::mutex writeLock;
  std::condition_variable writeRoom;
  std::atomic<int> roomWaiters;
  std::atomic<bool> waitsForOwner;       // the thread waits for the owner's thread (a notification or box)
  std::atomic<bool> writeFailureShown;   // a box about a failed write is up
  // The write under way on the monitoring thread (only that thread uses these).
  HANDLE writeIoEvent;                   // set when the pending write has ended
  OVERLAPPED writeIo;
  std::vector<char> writeInFlight;       // the bytes being written
  DWORD writeInFlightLength;
  bool writePending;                     // a write is under way
  // Bytes read but not yet announced (only the monitoring thread uses these).
  std::vector<BYTE> readAhead;
  std::size_t readAheadNext;
  bool lineLost;  // the line went away: the thread ends (only the monitoring thread uses it)
};
