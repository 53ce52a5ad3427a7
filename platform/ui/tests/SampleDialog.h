// SPDX-License-Identifier: MIT
#pragma once
// A small dialog whose controls show the platform behaviours the main dialog
// relies on (sorted lists, address fields, radio groups, keyboard), and a
// fixture that creates it as an active window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <utility>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace ui_testing {

constexpr int ID_LIST = 10, ID_COMBO = 11, ID_ADDRESS = 12, ID_RADIO_A = 13, ID_RADIO_B = 14, ID_EDIT = 15,
              ID_PUSH = 16, ID_DISABLED = 17, ID_DEFAULT = 18;

const DialogItemTemplate sampleItems[] = {
    {"EDIT", ID_EDIT, "", 5, 5, 80, 12, WS_BORDER | WS_TABSTOP},
    {"LISTBOX", ID_LIST, nullptr, 5, 20, 80, 40, LBS_SORT | LBS_NOTIFY | WS_TABSTOP},
    {"STATIC", IDC_STATIC, "Label", 90, 5, 30, 8, SS_LEFT},
    {"COMBOBOX", ID_COMBO, nullptr, 5, 65, 80, 60, CBS_DROPDOWN | CBS_SORT | WS_TABSTOP},
    {"SysIPAddress32", ID_ADDRESS, nullptr, 5, 80, 80, 12, WS_TABSTOP},
    {"BUTTON", ID_RADIO_A, "A", 5, 95, 30, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {"BUTTON", ID_RADIO_B, "B", 40, 95, 30, 10, BS_AUTORADIOBUTTON},
    {"BUTTON", ID_PUSH, "Push", 90, 20, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {"BUTTON", ID_DISABLED, "Off", 90, 40, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
};

const DialogTemplate sampleTemplate{
    1, "Sample", "\xCB\xCE\xCC\xE5", 9, 0, 0, 140, 110, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, sampleItems,
};

// Records every command the dialog receives, then lets the defaults run.
class SampleDialog : public CDialog {
 public:
  explicit SampleDialog(const DialogTemplate& t = sampleTemplate) : CDialog(t) {}
  CListBox list;
  CComboBox combo;
  CIPAddressCtrl address;
  CButton radioA, radioB;
  std::vector<std::pair<int, int>> commands;  // id, notification code

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, ID_LIST, list);
    DDX_Control(pDX, ID_COMBO, combo);
    DDX_Control(pDX, ID_ADDRESS, address);
    DDX_Control(pDX, ID_RADIO_A, radioA);
    DDX_Control(pDX, ID_RADIO_B, radioB);
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM, LRESULT*) override {
    if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return FALSE;
  }
};

class SmallDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    // Keys reach the focused control as in an active window (completion, for one, needs it).
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));
  }
  void TearDown() override { dialog.DestroyWindow(); }

  // Types text into whichever control has the focus, key by key.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(dialog.Widget()->focusWidget(), *c);
  }

  // Presses a key on the widget with the focus, as the keyboard does.
  void Press(int key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.Widget()->focusWidget();
    if (!target) target = dialog.Widget();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
  }

  SampleDialog dialog;
};

}  // namespace ui_testing
