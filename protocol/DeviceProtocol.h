#pragma once
// The dialog's side of the device protocol: the connection mode, the route of
// command frames to the selected transport, the byte-at-a-time reply
// assembler with its dispatcher, the Query button and the configuration
// commands. The main dialog owns one DeviceProtocol and forwards its message
// handlers to it; every call runs on the GUI thread. The dialog's controls
// are reached only through HostWindow, so all of this is tested without
// widgets.

#include <array>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"
#include "protocol/ConnectionMode.h"
#include "protocol/HostWindow.h"

class CUDPComm;
class CSerialPort;

// Process-wide texts that the address, MAC and search replies are formatted into.
extern CString replyText;
extern CString deviceListText;

class DeviceProtocol {
 public:
  static constexpr int REPLY_BUFFER_SIZE = 400;

  DeviceProtocol(HostWindow& host, CUDPComm& udpComm, CSerialPort& serialPort);

  // None until Connect; the connection controls change it.
  ConnectionMode connectionMode = ConnectionMode::None;

  // Hands a frame to the transport that connectionMode selects; None drops it.
  void SendToDevice(const char* data, int length);

  // WM_UDP_RECEIVED: reads one datagram and feeds its bytes to OnDeviceByte.
  LRESULT OnUdpReceived(WPARAM wParam, LPARAM lParam);
  // The reply assembler: stores one byte and dispatches a completed frame.
  void OnDeviceByte(int value);

  // Button handlers.
  void OnQuery();
  void OnSubmitIp();
  void OnSubmitMask();
  void OnSubmitGateway();
  void OnSubmitIpMode();
  void OnFactoryReset();

  // The assembler's state, for tests and diagnostics.
  int ReplyCount() const { return replyCount; }

 private:
  // The implementation adds its private helpers here.
  HostWindow& host;
  CUDPComm& udpComm;
  CSerialPort& serialPort;
  std::array<int, REPLY_BUFFER_SIZE> replyBuffer{};
  int replyCount = 0;
};
