// SPDX-License-Identifier: MIT
// The main dialog's template: every control in template order, which is also
// the tab order. Positions and sizes are in dialog units.
#include "dialog/ChronelDlg.h"

namespace {

constexpr DWORD PUSH = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD EDGE = WS_EX_CLIENTEDGE;
// SS_LEFT is zero and WS_TABSTOP is left out, so the Tab key passes over the labels.
constexpr DWORD LABEL = SS_LEFT;
constexpr DWORD GROUP_BOX = BS_GROUPBOX;
constexpr DWORD ADDRESS = WS_TABSTOP;

const DialogItemTemplate mainItems[] = {
    {"BUTTON", IDC_QUERY, "Query", 35, 256, 50, 14, PUSH, EDGE},
    {"BUTTON", IDC_SUBMIT_IP, "Submit", 190, 146, 29, 14, PUSH, EDGE},
    {"BUTTON", IDC_CLEAR, "Clear", 160, 256, 50, 14, PUSH, EDGE},
    {"STATIC", IDC_STATIC, "IP", 35, 146, 9, 8, LABEL},
    {"EDIT", IDC_MAC, "", 75, 206, 100, 15, WS_BORDER | ES_AUTOHSCROLL | WS_DISABLED | WS_TABSTOP},
    {"STATIC", IDC_STATIC, "Mask", 35, 171, 17, 8, LABEL},
    {"STATIC", IDC_STATIC, "Gateway", 35, 191, 29, 8, LABEL},
    {"STATIC", IDC_STATIC, "MAC", 35, 211, 13, 8, LABEL},
    {"BUTTON", IDC_STATIC, "IP Configuration", 5, 131, 230, 150, GROUP_BOX},
    {"STATIC", IDC_STATIC, "IP Type", 35, 236, 29, 8, LABEL},
    {"BUTTON", IDC_DHCP, "DHCP", 80, 236, 32, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {"BUTTON", IDC_STATIC_MODE, "Static", 130, 236, 40, 10, BS_AUTORADIOBUTTON},
    {"BUTTON", IDC_CONNECT, "Connect", 23, 46, 50, 14, PUSH, EDGE},
    {"EDIT", IDC_DEVICE_ADDRESS, "", 80, 46, 84, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", IDC_SUBMIT_MASK, "Submit", 190, 166, 29, 14, PUSH, EDGE},
    {"BUTTON", IDC_SUBMIT_GATEWAY, "Submit", 190, 186, 29, 14, PUSH, EDGE},
    {"BUTTON", IDC_SUBMIT_IP_MODE, "Submit", 190, 233, 29, 14, PUSH, EDGE},
    {"BUTTON", IDC_CLOSE_CONNECTION, "Close", 180, 96, 50, 14, PUSH, EDGE},
    {"BUTTON", IDC_STATIC, "Connection", 5, 7, 230, 112, GROUP_BOX},
    {"BUTTON", IDC_SEARCH, "Search", 23, 66, 50, 14, PUSH, EDGE},
    {"LISTBOX", IDC_DEVICE_LIST, nullptr, 80, 66, 84, 47,
     LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT | WS_TABSTOP},
    {"SysIPAddress32", IDC_IPADDRESS, "IPAddress1", 75, 146, 100, 15, ADDRESS},
    {"SysIPAddress32", IDC_MASK, "IPAddress2", 75, 166, 100, 15, ADDRESS},
    {"SysIPAddress32", IDC_GATEWAY, "IPAddress3", 75, 186, 100, 15, ADDRESS},
    {"BUTTON", IDC_REFRESH, "Refresh", 171, 20, 57, 14, PUSH, EDGE},
    {"COMBOBOX", IDC_LOCAL_ADDRESS, nullptr, 80, 21, 84, 90, CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {"MfcButton", IDC_FACTORY_RESET, "Factory Reset", 76, 291, 99, 22, WS_TABSTOP},
};

// The id 102 equals IDD_CHRONEL_DIALOG. Dialog units scale with the font, so another face or size
// resizes the whole layout. The client area of 242 by 328 must contain every item: the group boxes
// end at x 235 and Factory Reset at y 313.
const DialogTemplate mainTemplate{
    102,
    "Chronel",
    "\xCB\xCE\xCC\xE5",  // 宋体
    9,
    0, 0, 242, 328,
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    WS_EX_APPWINDOW,
    mainItems,
};

}  // namespace

// The template and its items have static storage, so the reference stays valid after the call.
const DialogTemplate& ChronelDialogTemplate() { return mainTemplate; }
