// SPDX-License-Identifier: MIT
// The connection and discovery handlers of the main dialog: choice of the
// local address, Search, the device list, Connect, Close, window close and
// Clear. These handlers alone enable and disable Connect, Close and Search:
//
//   state      connection mode   Connect    Search     Close
//   Idle       None              enabled    enabled    disabled
//   Connected  Udp or Serial     disabled   disabled   enabled
//
// Connect opens a serial line instead of a UDP endpoint when the device
// address names one ("COM3", "/dev/ttyUSB0:9600"; see SerialTarget.h). It
// opens a UDP endpoint only towards one host: 0.0.0.0, broadcast addresses
// (also a local subnet's) and multicast groups are refused with the reason.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "net/DeviceAddress.h"
#include "net/LocalAdapters.h"
#include "net/SerialTarget.h"
#include "platform/comm/PortName.h"
#include "platform/comm/LastError.h"
#include "platform/comm/SerialOpenFailure.h"
#include "protocol/Frame.h"

namespace {

// Discovery asks every device on the local network at once.
constexpr const char* DISCOVERY_ADDRESS = "255.255.255.255";
// "Connection Failed" with a full-width exclamation mark (GBK A3 A1).
constexpr const char* CONNECTION_FAILED = "Connection Failed\xA3\xA1";

// The serial line: only received bytes are announced (the replies), the
// write buffer holds the longest command frame many times over, and a read
// or write that stalls for a second gives up.
constexpr unsigned long SERIAL_EVENTS = EV_RXCHAR;
constexpr unsigned int SERIAL_WRITE_BUFFER_SIZE = 512;
constexpr unsigned long SERIAL_TIMEOUT_MS = 1000;

// The box for a serial line that could not be opened: "Connection Failed！"
// first, as for every failed Connect, then the port and why, e.g.
// "/dev/null: not a serial port" (see platform/comm/SerialOpenFailure.h).
CString SerialConnectionFailure(const SerialTarget& target, DWORD lastError) {
  CString text(CONNECTION_FAILED);
  if (target.portNumber != 0) text.AppendFormat("\nCOM%u: ", target.portNumber);
  else text.AppendFormat("\n%s: ", target.devicePath.c_str());
  if (const char* reason = platform::comm::SerialOpenFailureText(lastError)) {
    text += reason;
    return text;
  }
  char* systemText = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, lastError, LANG_USER_DEFAULT,
                 reinterpret_cast<char*>(&systemText), 0, nullptr);
  text += systemText ? systemText : "the port cannot be opened";
  LocalFree(systemText);
  return text;
}

// Opens the serial line `target` names and starts reading it; replies then
// reach `owner` as WM_SERIAL_RXCHAR. When the port cannot be used, gives
// false and `failure` holds the box's text.
bool OpenSerialLink(CSerialPort& port, CWnd* owner, const SerialTarget& target, CString& failure) {
  const unsigned portNumber =
      target.portNumber != 0 ? target.portNumber : posix::ComNumberForDevice(target.devicePath);
  if (portNumber == 0) {
    failure = SerialConnectionFailure(target, ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (port.InitPort(owner, portNumber, target.baudRate, target.parity, target.dataBits, target.stopBits,
                    SERIAL_EVENTS, SERIAL_WRITE_BUFFER_SIZE, SERIAL_TIMEOUT_MS) == 0) {
    failure = SerialConnectionFailure(target, GetLastError());
    return false;
  }
  if (port.StartMonitoring() == 0) {
    port.ClosePort();
    failure = SerialConnectionFailure(target, ERROR_GEN_FAILURE);
    return false;
  }
  return true;
}

// The failure box: the reason follows when the address names no single
// host. A text that is no IPv4 address at all gets the plain message.
CString ConnectionFailureText(net::DeviceAddressProblem problem) {
  CString text = CONNECTION_FAILED;
  if (problem != net::DeviceAddressProblem::None && problem != net::DeviceAddressProblem::NotAnAddress) {
    text += "\n";
    text += net::DescribeDeviceAddressProblem(problem);
  }
  return text;
}

// Closes the UDP endpoint and the serial line; each close does nothing when
// its link is not open.
void CloseLinks(CUDPComm& udp, CSerialPort& serial) {
  udp.UDPClose();
  serial.ClosePort();
}

}  // namespace

void CChronelDlg::OnRefresh() {
  // A failed enumeration appends nothing, so the list just stays empty.
  std::vector<AdapterInfo> adapters;
  ListLocalAdapters(adapters);

  localAddressCombo.ResetContent();
  for (const AdapterInfo& adapter : adapters) {
    for (const CString& address : adapter.ipAddresses) localAddressCombo.AddString(address);
  }
  // The combo box sorts its lines, so line 0 is the lowest address text.
  // Without any line the previous local address stays.
  if (localAddressCombo.GetCount() > 0) {
    localAddressCombo.SetCurSel(0);
    localAddressCombo.GetLBText(0, localAddress);
  }
}

void CChronelDlg::OnLocalAddressSelChange() {
  const int selected = localAddressCombo.GetCurSel();
  if (selected != CB_ERR) localAddressCombo.GetLBText(selected, localAddress);
}

void CChronelDlg::OnSearch() {
  deviceList.ResetContent();
  udpComm.UDPClose();
  deviceListText.Empty();
  udpComm.UDPConnect(this, protocol::DEVICE_UDP_PORT, DISCOVERY_ADDRESS, localAddress);
  // Sent directly rather than through the connection mode: discovery works
  // whether or not a device is connected. Nothing goes out when the endpoint
  // could not be opened; each reply adds a line to the device list.
  std::vector<std::uint8_t> frame = protocol::BuildCommandFrame(protocol::CMD_SEARCH);
  udpComm.UDPSend(reinterpret_cast<char*>(frame.data()), static_cast<int>(frame.size()));
}

void CChronelDlg::OnDeviceListSelChange() {
  UpdateData(TRUE);
  const int selected = deviceList.GetCurSel();
  if (selected != LB_ERR) deviceList.GetText(selected, deviceAddress);
  UpdateData(FALSE);
}

void CChronelDlg::OnConnect() {
  UpdateData(TRUE);
  // Always aim at the device the operator chose. An endpoint left open by
  // Search points at whichever device answered last, and a device reached
  // over a serial line must not also be talked to over UDP: whatever link is
  // open is closed first.
  CloseLinks(udpComm, serialPort);
  const std::optional<SerialTarget> serial = ParseSerialTarget(std::string_view(deviceAddress.GetString()));
  // A UDP link goes to one host only. A device line holds whatever address a
  // host on the link put in its reply; a broadcast or multicast address would
  // carry every command, Factory Reset included, to every device at once.
  const net::DeviceAddressProblem problem =
      serial ? net::DeviceAddressProblem::None : net::CheckDeviceAddress(deviceAddress.str());
  CString serialFailure;
  bool opened = false;
  if (serial) {
    opened = OpenSerialLink(serialPort, this, *serial, serialFailure);
  } else if (problem == net::DeviceAddressProblem::None) {
    opened = udpComm.UDPConnect(this, protocol::DEVICE_UDP_PORT, deviceAddress, localAddress) != 0;
  }
  if (!opened) MessageBox(serial ? serialFailure : ConnectionFailureText(problem));
  // The controls enter Connected even after a failed or refused opening (the
  // frames of Query and Submit then go nowhere); Close brings back Idle.
  connectButton.EnableWindow(FALSE);
  closeButton.EnableWindow(TRUE);
  searchButton.EnableWindow(FALSE);
  protocol.connectionMode = serial ? ConnectionMode::Serial : ConnectionMode::Udp;
  UpdateData(FALSE);
}

void CChronelDlg::OnCloseConnection() {
  switch (protocol.connectionMode) {
    case ConnectionMode::Udp:
      udpComm.UDPClose();
      connectButton.EnableWindow(TRUE);
      protocol.connectionMode = ConnectionMode::None;
      break;
    case ConnectionMode::Serial:
      // The monitoring thread closes the port as it ends.
      serialPort.ClosePort();
      connectButton.EnableWindow(TRUE);
      protocol.connectionMode = ConnectionMode::None;
      break;
    case ConnectionMode::None:
      break;
  }
  closeButton.EnableWindow(FALSE);
  searchButton.EnableWindow(TRUE);
}

void CChronelDlg::OnClose() {
  CloseLinks(udpComm, serialPort);
  CDialog::OnClose();
}

void CChronelDlg::OnClear() {
  dhcpRadio.SetCheck(BST_UNCHECKED);
  staticRadio.SetCheck(BST_UNCHECKED);
  ipAddressCtrl.ClearAddress();
  maskCtrl.ClearAddress();
  gatewayCtrl.ClearAddress();
  SetMacText("");
}
