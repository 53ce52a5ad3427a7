// SPDX-License-Identifier: MIT
// The route of command frames to the transports, the UDP receive handler and
// the Query button.
#include "dialog/DeviceProtocol.h"

#include <algorithm>

#include "protocol/Frame.h"
#include "transport/SerialPort.h"
#include "transport/UDPComm.h"

CString replyText;
CString deviceListText;

namespace {
// One datagram as the UDP transport hands it over.
constexpr int DATAGRAM_BUFFER_SIZE = 512;
}  // namespace

DeviceProtocol::DeviceProtocol(HostWindow& hostWindow, CUDPComm& udp, CSerialPort& serial)
    : host(hostWindow), udpComm(udp), serialPort(serial) {}

void DeviceProtocol::SendToDevice(const char* data, int length) {
  if (data == nullptr || length <= 0) return;
  // The transports take writable buffers; hand them a copy so the caller's
  // frame stays untouched whatever they do with it.
  std::vector<char> frame(data, data + length);
  switch (connectionMode) {
    case ConnectionMode::Serial:
      WriteSerial(frame.data(), length);
      break;
    case ConnectionMode::Udp:
      WriteUdp(frame.data(), length);
      break;
    case ConnectionMode::None:
      break;
  }
}

void DeviceProtocol::WriteSerial(char* data, int length) { serialPort.WriteToPort(data, length); }

void DeviceProtocol::WriteUdp(char* data, int length) { udpComm.UDPSend(data, length); }

void DeviceProtocol::SendFrame(const std::vector<std::uint8_t>& frame) {
  SendToDevice(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
}

void DeviceProtocol::SendQuery(std::uint8_t code) { SendFrame(protocol::BuildCommandFrame(code)); }

LRESULT DeviceProtocol::OnUdpReceived(WPARAM, LPARAM) {
  char datagram[DATAGRAM_BUFFER_SIZE];
  const int received = std::min(udpComm.UDPReadBuf(datagram, DATAGRAM_BUFFER_SIZE), DATAGRAM_BUFFER_SIZE);
  // Kept for the outer datagram when a reply's message box runs a nested
  // loop that delivers the next one.
  const bool outer = searchRepliesOnly;
  searchRepliesOnly = udpComm.UDPIsDiscovery();
  for (int i = 0; i < received; ++i) OnDeviceByte(static_cast<unsigned char>(datagram[i]));
  searchRepliesOnly = outer;
  return 0;
}

void DeviceProtocol::OnQuery() { SendQuery(protocol::CMD_QUERY_IP_MODE); }
