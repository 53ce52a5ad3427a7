// SPDX-License-Identifier: MIT
// Data exchange and the modal loop of a dialog built from its template.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <string>

#include "platform/ui/tests/SampleDialog.h"

namespace {

using namespace ui_testing;

// Exchanges the edit's text with a member as well.
class ExchangingDialog : public SampleDialog {
 public:
  CString editText;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    SampleDialog::DoDataExchange(pDX);
    DDX_Text(pDX, ID_EDIT, editText);
  }
};

// A dialog may exchange its data very often (the main dialog does for every
// received serial byte): an exchange that finds the edit already showing
// the member's text leaves the operator's caret and selection alone, and a
// real change still goes both ways.
TEST(DataExchange, UnchangedTextKeepsTheCaretAndSelectionWhileChangesGoBothWays) {
  ExchangingDialog dialog;
  ASSERT_TRUE(dialog.Create());
  auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItemWidget(ID_EDIT));
  ASSERT_NE(edit, nullptr);
  dialog.editText = "198.18.0.10";
  dialog.UpdateData(FALSE);
  EXPECT_EQ(edit->text(), QString("198.18.0.10"));

  edit->setSelection(4, 2);
  for (int exchange = 0; exchange < 3; ++exchange) {
    dialog.UpdateData(TRUE);
    dialog.UpdateData(FALSE);
  }
  EXPECT_EQ(edit->selectionStart(), 4);
  EXPECT_EQ(edit->selectedText(), QString("18"));
  EXPECT_EQ(std::string(dialog.editText), "198.18.0.10");

  edit->setText("198.18.0.11");
  dialog.UpdateData(TRUE);
  EXPECT_EQ(std::string(dialog.editText), "198.18.0.11");
  dialog.editText = "COM3";
  dialog.UpdateData(FALSE);
  EXPECT_EQ(edit->text(), QString("COM3"));
  dialog.DestroyWindow();
}

TEST(ModalDialog, DoModalRunsUntilEndDialogAndGivesItsResult) {
  SampleDialog dialog;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dialog.Widget() && dialog.Widget()->isVisible());
    dialog.EndDialog(42);
  });
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.Widget(), nullptr);  // the window is gone afterwards
}

}  // namespace
