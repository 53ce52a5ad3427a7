// SPDX-License-Identifier: MIT
// The standard controls inside a dialog: sorted lists, notifications,
// address fields, radio buttons, the combo box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <string>

#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/tests/SampleDialog.h"

namespace {

using namespace ui_testing;

TEST_F(SmallDialog, SortedListsOrderTheirLinesByTextBytes) {
  // Address texts, a duplicate, and a GBK text whose bytes are above 0x7F (after ASCII).
  const char* added[] = {"192.168.0.20", "\xCB\xCE\xCC\xE5", "192.168.0.100", "10.0.0.1", "192.168.0.20", "Z"};
  const char* sorted[] = {"10.0.0.1", "192.168.0.100", "192.168.0.20", "192.168.0.20", "Z", "\xCB\xCE\xCC\xE5"};
  for (const char* text : added) {
    dialog.list.AddString(text);
    dialog.combo.AddString(text);
  }
  ASSERT_EQ(dialog.list.GetCount(), 6);
  ASSERT_EQ(dialog.combo.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(dialog.list.GetText(i), sorted[i]) << i;
    EXPECT_EQ(dialog.combo.GetLBText(i), sorted[i]) << i;
  }
  // Adding lines selects nothing and notifies nobody.
  EXPECT_EQ(dialog.list.GetCurSel(), LB_ERR);
  EXPECT_EQ(dialog.combo.GetCurSel(), CB_ERR);
  EXPECT_TRUE(dialog.commands.empty());
}

TEST_F(SmallDialog, OnlyTheOperatorsChoiceNotifies) {
  dialog.list.AddString("b");
  dialog.list.AddString("a");
  dialog.combo.AddString("y");
  dialog.combo.AddString("x");
  dialog.list.SetCurSel(1);
  dialog.combo.SetCurSel(0);
  EXPECT_EQ(dialog.combo.GetWindowText(), "x");
  EXPECT_TRUE(dialog.commands.empty());

  // The operator picks lines, and types into the combo box's edit field.
  static_cast<platform::ListBoxWidget*>(dialog.GetDlgItemWidget(ID_LIST))->ChooseLine(0);
  static_cast<QComboBox*>(dialog.GetDlgItemWidget(ID_COMBO))->setCurrentIndex(1);
  QLineEdit* comboEdit = static_cast<QComboBox*>(dialog.GetDlgItemWidget(ID_COMBO))->lineEdit();
  comboEdit->setFocus();
  comboEdit->setText("typed");
  const std::vector<std::pair<int, int>> expected = {{ID_LIST, static_cast<int>(LBN_SELCHANGE)},
                                                     {ID_COMBO, static_cast<int>(CBN_SELCHANGE)}};
  EXPECT_EQ(dialog.commands, expected);
  EXPECT_EQ(dialog.list.GetText(dialog.list.GetCurSel()), "a");
  EXPECT_EQ(dialog.combo.GetLBText(dialog.combo.GetCurSel()), "y");

  dialog.list.ResetContent();
  dialog.combo.ResetContent();
  EXPECT_EQ(dialog.list.GetCount(), 0);
  EXPECT_EQ(dialog.combo.GetCurSel(), CB_ERR);
  EXPECT_EQ(dialog.combo.GetWindowText(), "");
}

TEST_F(SmallDialog, AddressFieldsReadBlankAsZero) {
  auto* widget = static_cast<platform::IpAddressWidget*>(dialog.GetDlgItemWidget(ID_ADDRESS));
  struct Case {
    const char* fields[4];
    DWORD value;
    int filled;
  };
  const Case cases[] = {
      {{"192", "168", "1", "10"}, 0xC0A8010A, 4},
      {{"", "", "", ""}, 0, 0},
      {{"10", "", "3", ""}, 0x0A000300, 2},
      {{"255", "255", "255", "0"}, 0xFFFFFF00, 4},
      {{"300", "0", "0", "1"}, 0xFF000001, 4},  // a typed value above 255 reads as 255
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) widget->Field(i)->setText(c.fields[i]);
    DWORD value = 1;
    EXPECT_EQ(dialog.address.GetAddress(value), c.filled) << c.value;
    EXPECT_EQ(value, c.value);
  }
  dialog.address.SetAddress(0xC0A80164);
  DWORD value = 0;
  dialog.address.GetAddress(value);
  EXPECT_EQ(value, 0xC0A80164u);
  EXPECT_EQ(widget->Field(0)->text(), "192");
  dialog.address.ClearAddress();
  EXPECT_TRUE(dialog.address.IsBlank());
  EXPECT_EQ(widget->Field(3)->text(), "");
}

TEST_F(SmallDialog, RadioButtonsSetByCodeStayIndependentWhileAClickChecksOneOfTheGroup) {
  dialog.radioA.SetCheck(BST_CHECKED);
  dialog.radioB.SetCheck(BST_CHECKED);
  EXPECT_EQ(dialog.radioA.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dialog.radioB.GetCheck(), BST_CHECKED);
  dialog.radioA.SetCheck(BST_UNCHECKED);
  dialog.radioB.SetCheck(BST_UNCHECKED);
  EXPECT_EQ(dialog.radioB.GetCheck(), BST_UNCHECKED);

  dialog.ClickButton(ID_RADIO_B);
  dialog.ClickButton(ID_RADIO_A);
  dialog.ClickButton(ID_RADIO_A);  // clicking a checked radio keeps it checked
  EXPECT_EQ(dialog.radioA.GetCheck(), BST_CHECKED);
  EXPECT_EQ(dialog.radioB.GetCheck(), BST_UNCHECKED);
}

TEST_F(SmallDialog, TypingInTheComboBoxChangesNeitherItsSelectionNorNotifies) {
  for (const char* line : {"192.168.0.20", "10.0.0.1", "192.168.0.100"}) dialog.combo.AddString(line);
  dialog.combo.SetCurSel(0);
  auto* combo = static_cast<QComboBox*>(dialog.GetDlgItemWidget(ID_COMBO));
  QLineEdit* edit = combo->lineEdit();
  edit->setFocus();
  edit->selectAll();

  // No line is completed or chosen while typing...
  Type("1");
  EXPECT_EQ(edit->text().toStdString(), "1");
  Type("92.168.0.20");
  EXPECT_EQ(dialog.combo.GetCurSel(), 0);
  // ... nor when the typed text equals a line and the focus leaves.
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_NE(dialog.GetFocusId(), ID_COMBO);
  EXPECT_EQ(dialog.combo.GetCurSel(), 0);
  EXPECT_EQ(dialog.combo.GetWindowText(), "192.168.0.20");
  EXPECT_TRUE(dialog.commands.empty());

  // Choosing a line of the list, here with the arrow key, chooses and notifies.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(dialog.combo.GetCurSel(), 1);
  EXPECT_EQ(dialog.commands, (std::vector<std::pair<int, int>>{{ID_COMBO, static_cast<int>(CBN_SELCHANGE)}}));
}

}  // namespace
