// SPDX-License-Identifier: MIT
#include "app/ChronelApp.h"

#include "dialog/ChronelDlg.h"

// The one application object, made before the program's entry point runs.
CChronelApp theApp;

// No name of its own: the application name is the executable's base name.
CChronelApp::CChronelApp() : CWinApp(nullptr) {}

CChronelApp::~CChronelApp() = default;

// The command table: the framework's Help command goes to CWinApp::OnHelp.
BOOL CChronelApp::OnCmdMsg(UINT id) {
  if (id == ID_HELP) {
    OnHelp();
    return TRUE;
  }
  return CWinApp::OnCmdMsg(id);
}

BOOL CChronelApp::InitInstance() {
  AfxEnableControlContainer();

  CChronelDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;

  // The dialog has ended: end the program instead of running a message loop.
  return FALSE;
}
