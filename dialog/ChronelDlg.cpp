// SPDX-License-Identifier: MIT
#include "dialog/ChronelDlg.h"

#include <QTimer>
#include <QWidget>
#include <string>

#include "dialog/AboutDlg.h"
#include "dialog/Resource.h"

const CChronelDlg::Map::Entry CChronelDlg::messageMap[] = {
    Map::OnSysCommand(&CChronelDlg::OnSysCommand),
    Map::OnPaint(&CChronelDlg::OnPaint),
    Map::OnQueryDragIcon(&CChronelDlg::OnQueryDragIcon),
    Map::OnClicked(IDC_QUERY, &CChronelDlg::OnQuery),
    Map::OnMessage(WM_SERIAL_RXCHAR, &CChronelDlg::OnSerialRxChar),
    Map::OnClicked(IDC_CLEAR, &CChronelDlg::OnClear),
    Map::OnClicked(IDC_SUBMIT_IP, &CChronelDlg::OnSubmitIp),
    Map::OnClicked(IDC_CONNECT, &CChronelDlg::OnConnect),
    Map::OnClicked(IDC_SUBMIT_MASK, &CChronelDlg::OnSubmitMask),
    Map::OnClicked(IDC_SUBMIT_GATEWAY, &CChronelDlg::OnSubmitGateway),
    Map::OnClicked(IDC_SUBMIT_IP_MODE, &CChronelDlg::OnSubmitIpMode),
    Map::OnClose(&CChronelDlg::OnClose),
    Map::OnClicked(IDC_CLOSE_CONNECTION, &CChronelDlg::OnCloseConnection),
    Map::OnClicked(IDC_SEARCH, &CChronelDlg::OnSearch),
    Map::OnListSelChange(IDC_DEVICE_LIST, &CChronelDlg::OnDeviceListSelChange),
    Map::OnMessage(WM_UDP_RECEIVED, &CChronelDlg::OnUdpReceived),
    Map::OnClicked(IDC_REFRESH, &CChronelDlg::OnRefresh),
    Map::OnComboSelChange(IDC_LOCAL_ADDRESS, &CChronelDlg::OnLocalAddressSelChange),
    Map::OnClicked(IDC_FACTORY_RESET, &CChronelDlg::OnFactoryReset),
};

CChronelDlg::CChronelDlg(CWnd* parent)
    : CDialog(ChronelDialogTemplate(), parent),
      deviceAddress("192.168.0.100"),
      protocol(*this, udpComm, serialPort),
      icon(LoadIconResource(IDR_MAINFRAME)) {}

CChronelDlg::~CChronelDlg() {
  // No worker's message may reach a dialog that is being taken apart.
  MarkUnreachable();
}

BOOL CChronelDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return Map::Dispatch(*this, messageMap, message, wParam, lParam, result) ? TRUE : FALSE;
}

void CChronelDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_GATEWAY, gatewayCtrl);
  DDX_Control(pDX, IDC_MASK, maskCtrl);
  DDX_Control(pDX, IDC_IPADDRESS, ipAddressCtrl);
  DDX_Control(pDX, IDC_DEVICE_LIST, deviceList);
  DDX_Control(pDX, IDC_SEARCH, searchButton);
  DDX_Control(pDX, IDC_CLOSE_CONNECTION, closeButton);
  DDX_Control(pDX, IDC_CONNECT, connectButton);
  DDX_Control(pDX, IDC_MAC, macEdit);
  DDX_Text(pDX, IDC_DEVICE_ADDRESS, deviceAddress);
  DDX_Control(pDX, IDC_DHCP, dhcpRadio);
  DDX_Control(pDX, IDC_STATIC_MODE, staticRadio);
  DDX_Control(pDX, IDC_LOCAL_ADDRESS, localAddressCombo);
}

BOOL CChronelDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item at the end of the system menu.
  if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
    const CString aboutText = LoadStringResource(IDS_ABOUTBOX);
    if (!aboutText.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText);
    }
  }

  SetIcon(icon, TRUE);
  SetIcon(icon, FALSE);
  closeButton.EnableWindow(FALSE);
  OnRefresh();
  return TRUE;  // the focus goes to the first tab stop, the Query button
}

void CChronelDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    CDialog::OnSysCommand(id, lParam);
  }
}

void CChronelDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Minimised: the icon, centred in the client area.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  CRect client;
  GetClientRect(&client);
  const int x = (client.Width() - iconWidth + 1) / 2;
  const int y = (client.Height() - iconHeight + 1) / 2;
  dc.DrawIcon(x, y, icon);
}

HCURSOR CChronelDlg::OnQueryDragIcon() { return icon; }

void CChronelDlg::OnQuery() { protocol.OnQuery(); }
void CChronelDlg::OnSubmitIp() { protocol.OnSubmitIp(); }
void CChronelDlg::OnSubmitMask() { protocol.OnSubmitMask(); }
void CChronelDlg::OnSubmitGateway() { protocol.OnSubmitGateway(); }
void CChronelDlg::OnSubmitIpMode() { protocol.OnSubmitIpMode(); }
void CChronelDlg::OnFactoryReset() { protocol.OnFactoryReset(); }

LRESULT CChronelDlg::OnUdpReceived(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = protocol.OnUdpReceived(wParam, lParam);
  NoticeDroppedReplies();
  return result;
}

// Datagrams came faster than the dialog handled them for so long that the
// transport's queue overflowed: say so once per opening, as the list (or a
// reply) is then incomplete. The box opens from the event loop, not inside
// this handler, so that delivery goes on while it is open.
void CChronelDlg::NoticeDroppedReplies() {
  if (udpComm.UDPDroppedDatagrams() == 0) {
    droppedRepliesNoticed = false;  // a new opening
    return;
  }
  if (droppedRepliesNoticed) return;
  droppedRepliesNoticed = true;
  QTimer::singleShot(0, Widget(), [this] {
    const std::string text = "Replies arrived faster than Chronel could take them: " +
                             std::to_string(udpComm.UDPDroppedDatagrams()) +
                             " were lost, so the device list may be incomplete. Search again to see every device.";
    ShowMessage(text.c_str());
  });
}

LRESULT CChronelDlg::OnSerialRxChar(WPARAM, LPARAM) {
  // Each received byte is framed by a full exchange of the dialog's data.
  UpdateData(TRUE);
  protocol.OnDeviceByte(static_cast<int>(serialPort.GetRxBufData()));
  UpdateData(FALSE);
  return 1;
}
