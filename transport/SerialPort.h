#pragma once
// CSerialPort: the serial-line transport. One object opens one COM port, sets
// its line settings, time-outs and monitored events, and runs a monitoring
// thread that reads incoming bytes into a receive queue (announcing each with
// WM_SERIAL_RXCHAR), announces the other monitored events, and writes the
// messages handed over by WriteToPort. It also keeps a list of port names
// read from a registry key.
//
// The public interface below is fixed; the implementation adds its members.

#include "platform/core/CString.h"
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

  void WriteToPort(char* data, int length);
  unsigned int GetRxBufData();
  // The rest of the interface (InitPort, StartMonitoring, ...) comes with the serial work.
};
