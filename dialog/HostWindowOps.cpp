// SPDX-License-Identifier: MIT
// The host-window operations through which the device protocol reads and
// changes the main dialog's controls.
#include "dialog/ChronelDlg.h"

// Carries out the protocol handlers' requests on the dialog's real widgets. Address requests pass
// through one mapping from the enum to a control, where a value outside the enum falls back to the
// IP control, and radio requests choose between two buttons. No state is kept here: values live in
// the widgets.
CIPAddressCtrl& CChronelDlg::AddressCtrl(AddressControl control) {
  switch (control) {
    case AddressControl::Mask:
      return maskCtrl;
    case AddressControl::Gateway:
      return gatewayCtrl;
    case AddressControl::Ip:
    default:
      return ipAddressCtrl;
  }
}

void CChronelDlg::SetAddress(AddressControl control, DWORD address) { AddressCtrl(control).SetAddress(address); }

DWORD CChronelDlg::GetAddress(AddressControl control) {
  DWORD address = 0;
  AddressCtrl(control).GetAddress(address);
  return address;
}

// Changes the named button alone, so OnIpModeReply calls it once per radio, with opposite values.
void CChronelDlg::SetRadioCheck(IpModeRadio radio, bool checked) {
  CButton& button = radio == IpModeRadio::Dhcp ? dhcpRadio : staticRadio;
  button.SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

// Reads one button; after Clear both radios give false, and OnSubmitIpMode then sends nothing.
bool CChronelDlg::IsRadioChecked(IpModeRadio radio) {
  const CButton& button = radio == IpModeRadio::Dhcp ? dhcpRadio : staticRadio;
  return button.GetCheck() == BST_CHECKED;
}

void CChronelDlg::SetMacText(const CString& text) { macEdit.SetWindowText(text); }

void CChronelDlg::AddDeviceLine(const CString& text) { deviceList.AddString(text); }

void CChronelDlg::TransferIn() { UpdateData(TRUE); }

void CChronelDlg::TransferOut() { UpdateData(FALSE); }

int CChronelDlg::ShowMessage(const CString& text, const char* caption, UINT type) {
  return MessageBox(text, caption, type);
}
