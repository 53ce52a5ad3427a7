// SPDX-License-Identifier: MIT
#pragma once
// The dialog's side of the device protocol: the connection mode, the route of
// command frames to the selected transport, the byte-at-a-time reply
// assembler with its dispatcher, the Query button and the configuration
// commands. The main dialog owns one DeviceProtocol and forwards its message
// handlers to it; every call runs on the GUI thread. The dialog's controls
// are reached only through HostWindow, so all of this is tested without
// widgets.

#include <array>
#include <cstdint>
#include <vector>

#include "dialog/ConnectionMode.h"
#include "dialog/HostWindow.h"
#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CUDPComm;
class CSerialPort;

// Process-wide texts that the address, MAC and search replies are formatted into.
extern CString replyText;
extern CString deviceListText;

class DeviceProtocol {
 public:
  static constexpr int REPLY_BUFFER_SIZE = 400;

  DeviceProtocol(HostWindow& host, CUDPComm& udpComm, CSerialPort& serialPort);
  virtual ~DeviceProtocol() = default;
  DeviceProtocol(const DeviceProtocol&) = delete;
  DeviceProtocol& operator=(const DeviceProtocol&) = delete;

  // None until Connect; the connection controls change it.
  ConnectionMode connectionMode = ConnectionMode::None;

  // Hands a frame to the transport that connectionMode selects; None drops it.
  void SendToDevice(const char* data, int length);

  // WM_UDP_RECEIVED: reads one datagram and feeds its bytes to OnDeviceByte.
  // A datagram read from the search endpoint (open towards the broadcast
  // address, so any host on the link can send to it) has only its search
  // replies dispatched: nothing else can be wanted while searching.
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

 protected:
  // The two places where a frame leaves for a transport. Tests override them
  // to watch frames go out without opening a socket or a port.
  virtual void WriteSerial(char* data, int length);
  virtual void WriteUdp(char* data, int length);

 private:
  // A completed reply as the dispatcher reads it: all 400 cells, so fields
  // read past a short frame's end see what the buffer held there.
  using ReplyCells = std::array<int, REPLY_BUFFER_SIZE>;

  bool ReplyComplete() const;
  void Dispatch(const ReplyCells& reply);
  void OnIpModeReply(const ReplyCells& reply);
  void OnAddressReply(const ReplyCells& reply, AddressControl control);
  void OnMacReply(const ReplyCells& reply);
  void OnSearchReply(const ReplyCells& reply);
  void OnAcknowledgement(const ReplyCells& reply);

  void SendFrame(const std::vector<std::uint8_t>& frame);
  void SendQuery(std::uint8_t code);
  void SubmitAddress(AddressControl control, std::uint8_t code);

  HostWindow& host;
  CUDPComm& udpComm;
  CSerialPort& serialPort;
  ReplyCells replyBuffer{};
  int replyCount = 0;
  // Set while the bytes of a datagram from the search endpoint are fed in.
  bool searchRepliesOnly = false;
};
