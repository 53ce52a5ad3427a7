// SPDX-License-Identifier: MIT
#pragma once
// The About box: a fresh one is made for each opening from the main dialog's
// system menu, shown modally and destroyed; nothing is read from it.

#include "platform/ui/Dialog.h"

class CAboutDlg : public CDialog {
 public:
  enum { IDD = 100 };
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

// The About box's template (dialog resource 100).
const DialogTemplate& AboutDialogTemplate();
