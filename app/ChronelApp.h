// SPDX-License-Identifier: MIT
#pragma once
// The application object: runs the main dialog modally; the program ends
// when the dialog ends, whatever its end code.

#include "platform/ui/WinApp.h"

class CChronelApp : public CWinApp {
 public:
  CChronelApp();
  ~CChronelApp() override;

  BOOL InitInstance() override;
  BOOL OnCmdMsg(UINT id) override;
};

extern CChronelApp theApp;
