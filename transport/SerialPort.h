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
// All public operations are called on the owner's (GUI) thread, InitPort and
// the destructor not from inside a handler of this port's notifications.

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/comm/CommTypes.h"
#include "platform/comm/CriticalSection.h"
#include "platform/comm/Registry.h"
#include "platform/core/CString.h"
#include "platform/core/WinThread.h"
#include "platform/core/WinTypes.h"
#include "platform/core/Wnd.h"
#include "transport/TransportExport.h"

constexpr UINT WM_SERIAL_BREAK = WM_USER + 1;
constexpr UINT WM_SERIAL_CTS = WM_USER + 2;
constexpr UINT WM_SERIAL_ERR = WM_USER + 4;
constexpr UINT WM_SERIAL_RING = WM_USER + 5;
constexpr UINT WM_SERIAL_RXCHAR = WM_USER + 7;
constexpr UINT WM_SERIAL_RXFLAG = WM_USER + 8;

class CHRONEL_TRANSPORT_API CSerialPort {
 public:
  CSerialPort();
  virtual ~CSerialPort();
  CSerialPort(const CSerialPort&) = delete;
  CSerialPort& operator=(const CSerialPort&) = delete;

  // Opens COM`portNumber` (see platform/comm/ComDeviceTable.h for the
  // device) and sets it up. Gives 0 when the port cannot be opened (no box),
  // 1 otherwise, also when a later set-up step failed and was shown.
  int InitPort(CWnd* owner, unsigned int portNumber, unsigned int baudRate, char parity, unsigned int dataBits,
               unsigned int stopBits, unsigned long events, unsigned int writeBufferSize, unsigned long timeoutMs);
  int StartMonitoring();
  int StopMonitoring();
  int RestartMonitoring();
  void ClosePort();

  // Hands a message to the monitoring thread. Waits while the previous one
  // is still being written. A message longer than the write buffer, or one
  // that no thread will ever write, is dropped.
  void WriteToPort(char* text);
  void WriteToPort(const char* text);
  void WriteToPort(char* data, int length);
  void WriteToPort(unsigned char* data, int length);
  void WriteToPort(const char* data, int length);

  // The oldest received byte (0..255), removed; 0 when none is waiting.
  unsigned int GetRxBufData();
  int GetComState();
  unsigned long GetCommEvents();
  DCB GetDCB();
  unsigned long GetWriteBufferSize();

  // The port-name list, filled from the values of a registry key.
  int GetComCount();
  CString GetComI(int index);
  int RegService(HKEY key, const char* path);

 protected:
  static UINT CommThread(void* parameter);
  static void ReceiveChar(CSerialPort* port, COMSTAT status);
  static void WriteChar(CSerialPort* port);
  void ProcessErrorMessage(const char* operation);

 private:
  class ErrorBoxWindow;

  // Sends a notification to the owner and waits until it was handled (or
  // the port is being closed).
  void Notify(UINT message);
  // Ends the monitoring thread, if any, and waits until it has let go of the
  // port; never blocks a notification the thread is sending meanwhile.
  void EndMonitoring();
  bool MonitorAlive() const;
  bool IsSet(HANDLE event) const;
  // The WriteToPort forms share this: waits for the write buffer and copies
  // the message in, or drops it.
  void HandOver(const void* data, long length);
  // One write pass: purge, then write the handed-over message. Gives the
  // text of the failed operation, or null.
  const char* WritePendingMessage();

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
  std::atomic<bool> writeClaimable;  // a handed-over message waits for the write pass that claims it
  std::mutex receiveQueueLock;   // lets GetRxBufData be called at any time
  platform::SendChannel notifyChannel;  // the thread's notifications and error boxes
  ErrorBoxWindow* errorBoxWindow;       // shows the thread's error boxes on the GUI thread
};
