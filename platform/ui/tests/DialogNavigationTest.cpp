// SPDX-License-Identifier: MIT
// The keyboard in a dialog: Tab order, radio groups, arrows, Enter and Escape.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/tests/SampleDialog.h"

namespace {

using namespace ui_testing;

// Sends keys to dialogs built from templates, then checks where the focus went, which buttons are
// checked and which notifications were recorded. The recorded commands are pairs of control id and
// notification code, in order of arrival. Tests on the SmallDialog fixture share its set of
// controls, while two tests build their own dialog from a local template and destroy its window
// themselves.
TEST_F(SmallDialog, TabVisitsEnabledTabStopsAndTheRadioGroupInTemplateOrder) {
  // The radio group is one stop, though its buttons are no tab stops.
  const std::vector<int> expected = {ID_EDIT, ID_LIST, ID_COMBO, ID_ADDRESS, ID_RADIO_A, ID_PUSH};
  EXPECT_EQ(dialog.TabOrder(), expected);
  EXPECT_EQ(dialog.GetFocusId(), ID_EDIT);
  std::vector<int> visited;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    Press(Qt::Key_Tab);
    visited.push_back(dialog.GetFocusId());
  }
  const std::vector<int> wrapped = {ID_LIST, ID_COMBO, ID_ADDRESS, ID_RADIO_A, ID_PUSH, ID_EDIT};
  EXPECT_EQ(visited, wrapped);
  Press(Qt::Key_Backtab);
  EXPECT_EQ(dialog.GetFocusId(), ID_PUSH);
}

TEST_F(SmallDialog, TabEntersTheRadioGroupAtItsCheckedButtonAndArrowsMoveAndCheckWithinIt) {
  // The address field is the stop just before the radio group, so the next Tab enters the group
  // from outside.
  dialog.GetDlgItemWidget(ID_ADDRESS)->setFocus();
  Press(Qt::Key_Tab);  // nothing checked: the group's first button
  EXPECT_EQ(dialog.GetFocusId(), ID_RADIO_A);
  EXPECT_EQ(dialog.radioA.GetCheck(), BST_UNCHECKED);  // reaching it checks nothing
  EXPECT_TRUE(dialog.commands.empty());

  // Each arrow moves to the next (or previous) button, wrapping, and checks
  // it as a click would.
  const struct {
    int key;
    int focused;
  } steps[] = {{Qt::Key_Down, ID_RADIO_B}, {Qt::Key_Right, ID_RADIO_A}, {Qt::Key_Left, ID_RADIO_B},
               {Qt::Key_Up, ID_RADIO_A}, {Qt::Key_Up, ID_RADIO_B}};
  // With two buttons, every arrow lands on the other one. The focus alternates B, A, B, A, B, so
  // the loop ends with B checked, and the Tab checks below build on that.
  for (const auto& step : steps) {
    Press(step.key);
    EXPECT_EQ(dialog.GetFocusId(), step.focused) << step.key;
    EXPECT_EQ(dialog.radioA.GetCheck(), step.focused == ID_RADIO_A ? BST_CHECKED : BST_UNCHECKED) << step.key;
    EXPECT_EQ(dialog.radioB.GetCheck(), step.focused == ID_RADIO_B ? BST_CHECKED : BST_UNCHECKED) << step.key;
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(dialog.commands.empty());
    EXPECT_EQ(dialog.commands.back(), std::make_pair(step.focused, static_cast<int>(BN_CLICKED)));
  }

  // Leaving and coming back, by Tab or Shift+Tab, lands on the checked button.
  Press(Qt::Key_Tab);
  EXPECT_EQ(dialog.GetFocusId(), ID_PUSH);
  Press(Qt::Key_Backtab);
  EXPECT_EQ(dialog.GetFocusId(), ID_RADIO_B);
  Press(Qt::Key_Backtab);
  EXPECT_EQ(dialog.GetFocusId(), ID_ADDRESS);
  // Going forwards, A comes first in the group, so landing on B shows that the checked button
  // decides and not the template order.
  Press(Qt::Key_Tab);
  EXPECT_EQ(dialog.GetFocusId(), ID_RADIO_B);
  Press(Qt::Key_Space);  // Space on the checked button keeps it checked
  EXPECT_EQ(dialog.radioB.GetCheck(), BST_CHECKED);
}

// A QAbstractButton by itself lets arrow keys move the focus to a neighbour, so the dialog has to
// hold it in place. All four arrows are tried on each of the three buttons.
TEST(DialogKeyboard, ArrowsDoNotMoveTheFocusAmongPushButtons) {
  const DialogItemTemplate items[] = {
      {"BUTTON", ID_PUSH, "One", 5, 5, 40, 14, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP},
      {"BUTTON", ID_DEFAULT, "Two", 50, 5, 40, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {"MfcButton", ID_DISABLED, "Three", 95, 5, 40, 14, WS_TABSTOP},
  };
  const DialogTemplate buttons{3, "B", "\xCB\xCE\xCC\xE5", 9, 0, 0, 140, 30, WS_POPUP | WS_CAPTION, 0, items};
  SampleDialog dialog(buttons);
  ASSERT_TRUE(dialog.Create());
  for (const int id : {ID_PUSH, ID_DEFAULT, ID_DISABLED}) {
    for (const int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) {
      // Set again for every key, so one key that moves the focus cannot spoil the checks after it.
      dialog.GetDlgItemWidget(id)->setFocus();
      QTest::keyClick(dialog.GetDlgItemWidget(id), static_cast<Qt::Key>(key));
      EXPECT_EQ(dialog.GetFocusId(), id) << "key " << key;
    }
  }
  // An arrow must not count as a click either.
  EXPECT_TRUE(dialog.commands.empty());
  dialog.DestroyWindow();
}

TEST_F(SmallDialog, AddressControlKeysMoveBetweenFieldsAtTheirEdges) {
  auto* widget = static_cast<platform::IpAddressWidget*>(dialog.GetDlgItemWidget(ID_ADDRESS));
  const struct {
    const char* what;
    int key;
    int field, cursor;                // where the key is pressed
    int focusedField, focusedCursor;  // where the cursor is afterwards
    const char* fields;               // the four fields afterwards, joined by dots
  } cases[] = {
      {"Left at the start of a field", Qt::Key_Left, 2, 0, 1, 3, "192.168.1.10"},
      {"Backspace at the start of a field", Qt::Key_Backspace, 1, 0, 0, 3, "192.168.1.10"},
      {"Right at the end of a field", Qt::Key_Right, 1, 3, 2, 0, "192.168.1.10"},
      {"Left inside a field", Qt::Key_Left, 1, 2, 1, 1, "192.168.1.10"},
      {"Backspace inside a field", Qt::Key_Backspace, 1, 2, 1, 1, "192.18.1.10"},
      {"Left at the start of the first field", Qt::Key_Left, 0, 0, 0, 0, "192.168.1.10"},
      {"Right at the end of the last field", Qt::Key_Right, 3, 2, 3, 2, "192.168.1.10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the address for each case, because Backspace inside a field edits it: "168" with
    // the cursor at 2 loses its '6' and becomes "18" with the cursor at 1.
    dialog.address.SetAddress(192, 168, 1, 10);
    QLineEdit* field = widget->Field(c.field);
    field->setFocus();
    // With a selection, Backspace would delete the selected text and Left or Right would first
    // collapse it, so the cursor position alone would not decide the outcome.
    field->deselect();
    field->setCursorPosition(c.cursor);
    QTest::keyClick(field, static_cast<Qt::Key>(c.key));
    // At an outer edge, the start of the first field or the end of the last, the focus has no
    // field to move to and both field and cursor stay as they were.
    EXPECT_EQ(dialog.Widget()->focusWidget(), widget->Field(c.focusedField));
    EXPECT_EQ(widget->Field(c.focusedField)->cursorPosition(), c.focusedCursor);
    const std::array<int, 4> values = widget->Fields();
    EXPECT_EQ(QString("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]).toStdString(),
              c.fields);
  }

  // Typing runs on: a mistyped second field is taken back with Backspace.
  dialog.address.ClearAddress();
  widget->Field(0)->setFocus();
  Type("10.7");
  // The dot moved the typing on to the second field. The first Backspace deletes the 7, the second
  // finds that field empty and steps back, and the third deletes the 0, leaving "1" for the next
  // digit to make "11".
  for (int i = 0; i < 3; ++i) Press(Qt::Key_Backspace);
  Type("1");
  EXPECT_EQ(widget->Field(0)->text().toStdString(), "11");
  EXPECT_EQ(widget->Field(1)->text().toStdString(), "");
}

// A focused push button takes Enter as its own click and the dialog stays open. From the edit,
// Enter ends the dialog with IDOK instead. Return and the keypad's Enter are separate Qt keys, and
// each is used once here.
TEST_F(SmallDialog, EnterClicksTheFocusedPushButtonElseIssuesOk) {
  dialog.GetDlgItemWidget(ID_PUSH)->setFocus();
  Press(Qt::Key_Return);
  EXPECT_FALSE(dialog.HasEnded());
  ASSERT_EQ(dialog.commands.size(), 1u);
  EXPECT_EQ(dialog.commands[0].first, ID_PUSH);

  dialog.GetDlgItemWidget(ID_EDIT)->setFocus();
  Press(Qt::Key_Enter);
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDOK);
}

TEST_F(SmallDialog, EscapeCancels) {
  dialog.GetDlgItemWidget(ID_COMBO)->setFocus();
  Press(Qt::Key_Escape);
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDCANCEL);
}

TEST_F(SmallDialog, CloseBoxGoesThroughTheSystemCommandToCancel) {
  // Closing the widget from code raises the same close event as the title bar's box, and must give
  // the same result as Escape.
  dialog.Widget()->close();
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDCANCEL);
}

// With a default push button in the template, Enter in the edit clicks that button, and the dialog
// stays open instead of ending with IDOK.
TEST(DialogDefaultButton, EnterOutsideAPushButtonClicksTheDefaultButton) {
  const DialogItemTemplate items[] = {
      {"EDIT", ID_EDIT, "", 5, 5, 80, 12, WS_BORDER | WS_TABSTOP},
      {"BUTTON", ID_DEFAULT, "Go", 90, 5, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  const DialogTemplate withDefault{2, "D", "\xCB\xCE\xCC\xE5", 9, 0, 0, 140, 30, WS_POPUP | WS_CAPTION, 0, items};
  SampleDialog dialog(withDefault);
  ASSERT_TRUE(dialog.Create());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers straight to the edit and returns once it is handled, so the event can live
  // on the stack and the recorded command can be checked at once.
  QCoreApplication::sendEvent(dialog.GetDlgItemWidget(ID_EDIT), &enter);
  ASSERT_EQ(dialog.commands.size(), 1u);
  EXPECT_EQ(dialog.commands[0].first, ID_DEFAULT);
  EXPECT_FALSE(dialog.HasEnded());
  dialog.DestroyWindow();
}

}  // namespace
