// The connection and discovery handlers of the main dialog: choice of the
// local address, Search, the device list, Connect, Close, window close and
// Clear. These handlers alone enable and disable Connect, Close and Search:
//
//   state      connection mode   Connect    Search     Close
//   Idle       None              enabled    enabled    disabled
//   Connected  Udp               disabled   disabled   enabled
#include <cstdint>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "net/LocalAdapters.h"
#include "protocol/Frame.h"

namespace {

// The device's UDP port, for discovery and for the connection.
constexpr unsigned int DEVICE_PORT = 23;
// Discovery asks every device on the local network at once.
constexpr const char* DISCOVERY_ADDRESS = "255.255.255.255";
// "Connection Failed" with a full-width exclamation mark (GBK A3 A1).
constexpr const char* CONNECTION_FAILED = "Connection Failed\xA3\xA1";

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
  udpComm.UDPConnect(this, DEVICE_PORT, DISCOVERY_ADDRESS, localAddress);
  // Sent directly rather than through the connection mode: discovery works
  // whether or not a device is connected. Nothing goes out when the endpoint
  // could not be opened; each reply adds a line to the device list.
  std::vector<std::uint8_t> frame = BuildCommandFrame(CMD_SEARCH);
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
  // Always aim the endpoint at the device the operator chose. An endpoint
  // left open by Search points at whichever device answered last, so it is
  // closed and opened again towards the address in the edit.
  udpComm.UDPClose();
  if (udpComm.UDPConnect(this, DEVICE_PORT, deviceAddress, localAddress) == 0) {
    MessageBox(CONNECTION_FAILED);
  }
  // The controls enter Connected even after a failed opening; Close brings
  // back Idle.
  connectButton.EnableWindow(FALSE);
  closeButton.EnableWindow(TRUE);
  searchButton.EnableWindow(FALSE);
  protocol.connectionMode = ConnectionMode::Udp;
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
      // The serial port belongs to whoever opened it; leaving the mode is enough.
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
  udpComm.UDPClose();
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
