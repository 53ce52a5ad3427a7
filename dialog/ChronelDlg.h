// SPDX-License-Identifier: MIT
#pragma once
// CChronelDlg: Chronel's main window. A fixed-size dialog with the
// Connection group (local address, device address, Connect, Search, Close,
// the list of found devices), the IP Configuration group (address, mask and
// gateway with a Submit button each, MAC, address mode, Query, Clear) and
// Factory Reset. It owns the two transports and the device protocol, and
// provides the protocol's host-window operations over its controls.
//
// Files: ChronelDlg.cpp (construction, data exchange, message map,
// initialisation, system menu, paint), HostWindowOps.cpp (the host-window
// operations), ConnectionControls.cpp (the connection and discovery
// handlers), ChronelDlgTemplate.cpp (the template).

#include "dialog/DeviceProtocol.h"
#include "dialog/HostWindow.h"
#include "platform/core/CString.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageMap.h"
#include "transport/SerialPort.h"
#include "transport/UDPComm.h"

// Control ids of the main dialog's template.
constexpr int IDC_QUERY = 1004;
constexpr int IDC_SUBMIT_IP = 1006;
constexpr int IDC_CLEAR = 1007;
constexpr int IDC_MAC = 1010;
constexpr int IDC_DHCP = 1011;
constexpr int IDC_STATIC_MODE = 1013;
constexpr int IDC_CONNECT = 1035;
constexpr int IDC_DEVICE_ADDRESS = 1036;
constexpr int IDC_SUBMIT_MASK = 1037;
constexpr int IDC_SUBMIT_GATEWAY = 1038;
constexpr int IDC_REFRESH = 1039;
constexpr int IDC_SUBMIT_IP_MODE = 1040;
constexpr int IDC_CLOSE_CONNECTION = 1041;
constexpr int IDC_SEARCH = 1049;
constexpr int IDC_DEVICE_LIST = 1050;
constexpr int IDC_IPADDRESS = 1054;
constexpr int IDC_MASK = 1055;
constexpr int IDC_GATEWAY = 1056;
constexpr int IDC_LOCAL_ADDRESS = 1059;
constexpr int IDC_FACTORY_RESET = 1061;

// The main dialog's template (dialog resource 102).
const DialogTemplate& ChronelDialogTemplate();

class CChronelDlg : public CDialog, public HostWindow {
 public:
  enum { IDD = 102 };
  explicit CChronelDlg(CWnd* parent = nullptr);
  ~CChronelDlg() override;

  // Members in the order the dialog builds them (destroyed in reverse).
  // They are public so that tests and the tour can read and drive the
  // controls as the operator would.
  CIPAddressCtrl gatewayCtrl;
  CIPAddressCtrl maskCtrl;
  CIPAddressCtrl ipAddressCtrl;
  CListBox deviceList;
  CButton searchButton;
  CButton closeButton;
  CButton connectButton;
  CEdit macEdit;
  CString deviceAddress;  // exchanged with edit 1036
  CString localAddress;   // the local address chosen in combo box 1059
  CSerialPort serialPort;
  CUDPComm udpComm;
  // The reply assembler and the connection mode (protocol.connectionMode).
  DeviceProtocol protocol;
  HICON icon;
  CButton dhcpRadio;
  CButton staticRadio;
  CComboBox localAddressCombo;

  // Host-window operations for the protocol.
  void SetAddress(AddressControl control, DWORD address) override;
  DWORD GetAddress(AddressControl control) override;
  void SetRadioCheck(IpModeRadio radio, bool checked) override;
  bool IsRadioChecked(IpModeRadio radio) override;
  void SetMacText(const CString& text) override;
  void AddDeviceLine(const CString& text) override;
  void TransferIn() override;
  void TransferOut() override;
  int ShowMessage(const CString& text, const char* caption = nullptr, UINT type = MB_OK) override;

  // Handlers, public so a test can call one directly; the message map binds
  // them to the controls and messages.
  // Framework messages.
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  // Device protocol (forwarded to `protocol`).
  void OnQuery();
  void OnSubmitIp();
  void OnSubmitMask();
  void OnSubmitGateway();
  void OnSubmitIpMode();
  void OnFactoryReset();
  LRESULT OnUdpReceived(WPARAM wParam, LPARAM lParam);
  LRESULT OnSerialRxChar(WPARAM wParam, LPARAM lParam);
  // Connection and discovery (ConnectionControls.cpp).
  void OnRefresh();
  void OnLocalAddressSelChange();
  void OnSearch();
  void OnDeviceListSelChange();
  void OnConnect();
  void OnCloseConnection();
  void OnClose();
  void OnClear();

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  using Map = MessageMap<CChronelDlg>;
  static const Map::Entry messageMap[];
  CIPAddressCtrl& AddressCtrl(AddressControl control);
  void NoticeDroppedReplies();

  bool droppedRepliesNoticed = false;  // for the endpoint's current opening
};
