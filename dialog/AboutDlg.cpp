// SPDX-License-Identifier: MIT
#include "dialog/AboutDlg.h"

#include "chronel/Version.h"
#include "dialog/Resource.h"

namespace {

// Describes the About box as constant data, an item list and the template that refers to it, which
// the CAboutDlg constructor hands to CDialog.
HICON MainIcon() { return LoadIconResource(IDR_MAINFRAME); }

const DialogItemTemplate aboutItems[] = {
    {"STATIC", IDC_STATIC, nullptr, 11, 17, 20, 20, SS_ICON, 0, &MainIcon},
    {"STATIC", IDC_STATIC, "Chronel v" CHRONEL_VERSION_SHORT, 40, 10, 119, 8, SS_LEFT | SS_NOPREFIX | WS_GROUP},
    {"STATIC", IDC_STATIC, "Copyright (C) The Chronel authors", 40, 25, 119, 8, SS_LEFT | WS_GROUP},
    {"BUTTON", IDOK, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
};

const DialogTemplate aboutTemplate{
    IDD_ABOUTBOX,
    "About CHRONEL",
    "\xCB\xCE\xCC\xE5",  // 宋体
    9,
    0, 0, 235, 55,
    DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    aboutItems,
};

}  // namespace

// The reference is to a file-scope constant, so callers may keep it while the program runs.
const DialogTemplate& AboutDialogTemplate() { return aboutTemplate; }

// The null second argument is the parent: the box is built without one.
CAboutDlg::CAboutDlg() : CDialog(aboutTemplate, nullptr) {}

CAboutDlg::~CAboutDlg() = default;

// The About box exchanges no data.
void CAboutDlg::DoDataExchange(CDataExchange*) {}
