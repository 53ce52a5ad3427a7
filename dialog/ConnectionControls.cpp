// The connection and discovery handlers of the main dialog: choice of the
// local address, Search, the device list, Connect, Close, window close and
// Clear.
#include "dialog/ChronelDlg.h"

void CChronelDlg::OnRefresh() {}

void CChronelDlg::OnLocalAddressSelChange() {}

void CChronelDlg::OnSearch() {}

void CChronelDlg::OnDeviceListSelChange() {}

void CChronelDlg::OnConnect() {}

void CChronelDlg::OnCloseConnection() {}

void CChronelDlg::OnClose() { CDialog::OnClose(); }

void CChronelDlg::OnClear() {}
