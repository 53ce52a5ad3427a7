// SPDX-License-Identifier: MIT
// The UI layer on its own: text conversion, dialog units, application names,
// and a small dialog whose controls show the platform behaviours the main
// dialog relies on (sorted lists, address fields, radio groups, keyboard).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/MessageBox.h"
#include "platform/testing/EventLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/IpAddressWidget.h"
#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/TextCodec.h"
#include "platform/ui/WinApp.h"

namespace {

TEST(TextCodec, ConvertsBetweenGbkBytesAndUnicode) {
  struct Case {
    const char* gbk;
    const char* utf8;
  };
  const Case cases[] = {
      {"Configuration Successful!", "Configuration Successful!"},
      {"Connection Failed\xA3\xA1", "Connection Failed！"},
      {"\xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6,\xD6\xD8\xC6\xF4\xBA\xF3\xC9\xFA\xD0\xA7!", "设置成功,重启后生效!"},
      {"\xCB\xCE\xCC\xE5", "宋体"},
      {"", ""},
  };
  // Each row is converted both ways, so only text that survives the round trip belongs in the
  // table; lossy input has its own test.
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ToUnicode(CString(c.gbk)), QString::fromUtf8(c.utf8)) << c.utf8;
    EXPECT_EQ(platform::FromUnicode(QString::fromUtf8(c.utf8)), c.gbk) << c.utf8;
  }
}

// Covers both directions of loss. Decoding puts U+FFFD (EF BF BD in UTF-8) in place of the bad
// byte and must still keep the "b" behind it. The literals are split before "b" because a hex
// escape would otherwise take that letter as another digit.
TEST(TextCodec, ReplacesWhatTheOtherSideCannotHold) {
  // A lone lead byte is no GBK character; a character GBK lacks becomes '?'.
  EXPECT_EQ(platform::ToUnicode(CString("a\xFF" "b")), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
  // The emoji takes two UTF-16 units in a QString but must give a single '?', so replacement goes
  // by whole character and not by unit.
  EXPECT_EQ(platform::FromUnicode(QString::fromUtf8("a😀b")), "a?b");
}

TEST(DialogUnits, FollowThePlatformsArithmetic) {
  struct Case {
    int a, b, c, expected;
  };
  // Results are rounded to the nearest integer, where plain integer division would cut them off:
  // -5*6/4 is -7.5 and must give -8, not -7. A zero divisor gives -1 and must not trap.
  const Case mulDiv[] = {
      {242, 7, 4, 424},  // 423.5 rounds up
      {5, 6, 4, 8},      // 7.5 rounds up
      {-5, 6, 4, -8},    // half away from zero
      {3, 1, 4, 1},      // 0.75
      {1, 1, 4, 0},      // 0.25
      {7, 7, 0, -1},     // no divisor
  };
  for (const Case& c : mulDiv) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;

  // 52 letters 312 px wide: 312/26 = 12, (12+1)/2 = 6.
  const platform::DialogBaseUnits units = platform::BaseUnitsFromMetrics(312, 14);
  EXPECT_EQ(units.x, 6);
  EXPECT_EQ(units.y, 14);
  // Horizontal values are scaled by units.x/4 and vertical ones by units.y/8, each rounded like
  // MulDiv: 35*6/4 = 52.5 gives 53, 256*14/8 = 448, 50*6/4 = 75, and 14*14/8 = 24.5 gives 25.
  EXPECT_EQ(platform::DialogUnitsToPixels(units, 35, 256, 50, 14), QRect(53, 448, 75, 25));
}

TEST(ApplicationName, IsTheExecutablesFileNameWithoutDirectoryOrExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  // Only the last extension goes, so "Renamed.tool.bin" keeps ".tool". A dot that starts the file
  // name begins no extension, which leaves ".hidden" whole rather than empty.
  const Case cases[] = {
      {"/usr/bin/Chronel", "Chronel"},
      {"C:/Tools/Chronel.EXE", "Chronel"},
      {"/opt/x/Renamed.tool.bin", "Renamed.tool"},
      {"Chronel", "Chronel"},
      {"/home/u/.hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AppNameFromPath(c.path), c.name) << c.path;
  // Without an application object the name still comes from the running executable.
  EXPECT_EQ(CString(AfxGetAppName()), platform::AppNameFromPath(platform::ExecutablePath()));
}

TEST(ApplicationName, IsDecodedFromTheLocalesEncoding) {
  // Sets LC_ALL for the scope, as the environment the program starts in.
  class LocaleScope {
   public:
    explicit LocaleScope(const char* locale) {
      // The old value is copied into a string because the pointer from getenv() need not stay
      // valid once setenv() changes the variable.
      if (const char* old = std::getenv("LC_ALL")) saved_ = old;
      setenv("LC_ALL", locale, 1);
    }
    // Puts the environment back on leaving the scope, so that neither the next row nor a later
    // test runs under this locale.
    ~LocaleScope() {
      if (saved_) {
        setenv("LC_ALL", saved_->c_str(), 1);
      } else {
        unsetenv("LC_ALL");
      }
    }

   private:
    // Empty means that LC_ALL was not set at all, which differs from being set to an empty string;
    // the destructor picks unsetenv() or setenv() by it.
    std::optional<std::string> saved_;
  };
  const struct {
    const char* locale;
    const char* path;  // bytes as the file system holds them
    const char* shown;  // UTF-8
  } names[] = {
      {"C.UTF-8", "/opt/\xE5\xB7\xA5\xE5\x85\xB7/Chronel\xE5\xB7\xA5\xE5\x85\xB7.bin", "Chronel工具"},
      {"C", "/usr/bin/Chron\xC3\xA9l", "Chronél"},  // the C locale's ASCII holds no such name: UTF-8
      {"C.UTF-8", "/usr/bin/bad\xFFname", "bad?name"},
  };
  // The locale must be set before AppNameFromPath() runs, since that call decodes the path bytes.
  // Its result is GBK text, which ToUnicode() turns back for the comparison, so a name shows up
  // intact only if GBK holds its characters. The byte FF is not valid UTF-8 and ends up as '?'.
  for (const auto& c : names) {
    LocaleScope locale(c.locale);
    EXPECT_EQ(platform::ToUnicode(platform::AppNameFromPath(c.path)).toStdString(), c.shown) << c.path;
  }

  const struct {
    const char* codeset;
    const char* bytes;
    const char* shown;
  } encodings[] = {
      {"ISO-8859-1", "Chron\xE9l", "Chronél"},
      {"GB18030", "\xB9\xA4\xBE\xDF", "工具"},
      {"UTF-8", "\xF0\x9F\x98\x80!", "?!"},  // a character GBK lacks
  };
  // Here the encoding is named directly, without going through the environment. The four UTF-8
  // bytes of the emoji must shrink to one '?', with the "!" after them kept.
  for (const auto& c : encodings) {
    EXPECT_EQ(platform::ToUnicode(platform::FromEncoding(c.bytes, c.codeset)).toStdString(), c.shown) << c.codeset;
  }
}

// --- a small dialog ---

constexpr int ID_LIST = 10, ID_COMBO = 11, ID_ADDRESS = 12, ID_RADIO_A = 13, ID_RADIO_B = 14, ID_EDIT = 15,
              ID_PUSH = 16, ID_DISABLED = 17, ID_DEFAULT = 18;

// The order of the rows matters: the tab tests expect the focus to follow it. WS_GROUP on radio A
// opens the group and WS_GROUP on the push button closes it, so A and B belong together. The "Off"
// button has WS_TABSTOP but is disabled, to show that Tab passes it by. No row is a default
// button, which the Enter test relies on.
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
  // Tests that need other controls pass their own template; the rest take the sample one.
  explicit SampleDialog(const DialogTemplate& t = sampleTemplate) : CDialog(t) {}
  CListBox list;
  CComboBox combo;
  CIPAddressCtrl address;
  CButton radioA, radioB;
  // Grows in order of arrival and is not cleared between steps, so a test that checks a later step
  // looks at the last entry or at the whole sequence.
  std::vector<std::pair<int, int>> commands;  // id, notification code

 protected:
  // Ties each member to the control with its id. The tests that bring their own template have none
  // of these five ids in it, and Create() must succeed there as well.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, ID_LIST, list);
    DDX_Control(pDX, ID_COMBO, combo);
    DDX_Control(pDX, ID_ADDRESS, address);
    DDX_Control(pDX, ID_RADIO_A, radioA);
    DDX_Control(pDX, ID_RADIO_B, radioB);
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM, LRESULT*) override {
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word: a selection change in the list, wParam 0x0001000A, is stored as {10, 1}.
    if (message == WM_COMMAND) commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    // FALSE reports the message as not handled, so the base class goes on with it. Returning TRUE
    // would keep IDOK and IDCANCEL from ending the dialog, and the Enter and Escape tests need
    // that.
    return FALSE;
  }
};

// GoogleTest builds a new fixture for each test, so each one starts with empty lists, unchecked
// radio buttons and no recorded commands.
class SmallDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    // Keys reach the focused control as in an active window (completion, for one, needs it).
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));
  }
  // Runs even when an assertion has cut the test body short, and also after tests in which the
  // dialog has already ended.
  void TearDown() override { dialog.DestroyWindow(); }

  // Types text into whichever control has the focus, key by key.
  void Type(const char* text) {
    // The focus is looked up again for each character because a key may move it. Typing "10.7"
    // into the address control sends the 7 to the second field, where the dot has moved the focus.
    for (const char* c = text; *c; ++c) QTest::keyClick(dialog.Widget()->focusWidget(), *c);
  }

  // Presses a key on the widget with the focus, as the keyboard does.
  void Press(int key) {
    // The application's focus widget comes first, then the one the dialog remembers, and last the
    // dialog window itself, so the key always has a receiver.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.Widget()->focusWidget();
    if (!target) target = dialog.Widget();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
  }

  SampleDialog dialog;
};

// Exchanges the edit's text with a member as well.
class ExchangingDialog : public SampleDialog {
 public:
  CString editText;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    // The base call must stay, or the list, combo box, address and radio members would not be tied
    // to their controls.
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

  // Marks the "18" at positions 4 and 5. QLineEdit::setText() drops the selection and moves the
  // cursor to the end, even for equal text, so an exchange that wrote each time would fail the
  // checks below.
  edit->setSelection(4, 2);
  for (int exchange = 0; exchange < 3; ++exchange) {
    dialog.UpdateData(TRUE);
    dialog.UpdateData(FALSE);
  }
  EXPECT_EQ(edit->selectionStart(), 4);
  EXPECT_EQ(edit->selectedText(), QString("18"));
  EXPECT_EQ(std::string(dialog.editText), "198.18.0.10");

  // Now both sides change in turn: the edit's new text has to reach the member with
  // UpdateData(TRUE), then the member's new text has to reach the edit with UpdateData(FALSE).
  edit->setText("198.18.0.11");
  dialog.UpdateData(TRUE);
  EXPECT_EQ(std::string(dialog.editText), "198.18.0.11");
  dialog.editText = "COM3";
  dialog.UpdateData(FALSE);
  EXPECT_EQ(edit->text(), QString("COM3"));
  dialog.DestroyWindow();
}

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
  // Changing the index on the Qt widget itself stands for the operator's choice and must notify,
  // unlike SetCurSel() on the CComboBox above.
  static_cast<QComboBox*>(dialog.GetDlgItemWidget(ID_COMBO))->setCurrentIndex(1);
  QLineEdit* comboEdit = static_cast<QComboBox*>(dialog.GetDlgItemWidget(ID_COMBO))->lineEdit();
  comboEdit->setFocus();
  comboEdit->setText("typed");
  // Exactly two entries are expected, so setting the edit's text to "typed" must add none. The
  // selection stays on "y" as well, although the edit shows something else.
  const std::vector<std::pair<int, int>> expected = {{ID_LIST, static_cast<int>(LBN_SELCHANGE)},
                                                     {ID_COMBO, static_cast<int>(CBN_SELCHANGE)}};
  EXPECT_EQ(dialog.commands, expected);
  EXPECT_EQ(dialog.list.GetText(dialog.list.GetCurSel()), "a");
  EXPECT_EQ(dialog.combo.GetLBText(dialog.combo.GetCurSel()), "y");

  // A reset has to drop the lines, the selection and the text in the combo box's edit together;
  // "typed" must not remain.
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
  // The first field is the highest byte, and the return value counts the fields that are not
  // blank: "10", "", "3", "" reads as 0x0A000300 with 2 filled.
  const Case cases[] = {
      {{"192", "168", "1", "10"}, 0xC0A8010A, 4},
      {{"", "", "", ""}, 0, 0},
      {{"10", "", "3", ""}, 0x0A000300, 2},
      {{"255", "255", "255", "0"}, 0xFFFFFF00, 4},
      {{"300", "0", "0", "1"}, 0xFF000001, 4},  // a typed value above 255 reads as 255
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) widget->Field(i)->setText(c.fields[i]);
    // Starts at 1 so that the all-blank row fails if GetAddress() leaves the variable untouched
    // instead of writing 0.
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
  // Both buttons of one group are checked and then both cleared by code. An exclusive Qt button
  // group allows neither, as it keeps just one button checked and refuses to uncheck it, so the
  // exclusion has to come from the click alone.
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

TEST_F(SmallDialog, TabVisitsEnabledTabStopsAndTheRadioGroupInTemplateOrder) {
  // The radio group is one stop, though its buttons are no tab stops.
  const std::vector<int> expected = {ID_EDIT, ID_LIST, ID_COMBO, ID_ADDRESS, ID_RADIO_A, ID_PUSH};
  EXPECT_EQ(dialog.TabOrder(), expected);
  EXPECT_EQ(dialog.GetFocusId(), ID_EDIT);
  // The focus starts on the edit, so the first Tab lands on the list and the sixth wraps back to
  // the edit. That is why the expected visits are the tab order shifted by one.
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
  // The address control holds four fields of its own, yet a single Tab from it has to reach the
  // radio group and not its next field.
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
  // Each step starts where the one before it ended: Down goes from A to B, Right wraps to A, Left
  // wraps to B, Up goes to A and Up again wraps to B. The last step leaves B checked, which the
  // Tab checks after the loop depend on, so new steps must end there too.
  for (const auto& step : steps) {
    Press(step.key);
    EXPECT_EQ(dialog.GetFocusId(), step.focused) << step.key;
    EXPECT_EQ(dialog.radioA.GetCheck(), step.focused == ID_RADIO_A ? BST_CHECKED : BST_UNCHECKED) << step.key;
    EXPECT_EQ(dialog.radioB.GetCheck(), step.focused == ID_RADIO_B ? BST_CHECKED : BST_UNCHECKED) << step.key;
    // Calling back() on an empty vector is undefined, so the test stops here if the arrow sent no
    // command.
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
  Press(Qt::Key_Tab);
  EXPECT_EQ(dialog.GetFocusId(), ID_RADIO_B);
  Press(Qt::Key_Space);  // Space on the checked button keeps it checked
  EXPECT_EQ(dialog.radioB.GetCheck(), BST_CHECKED);
}

TEST(DialogKeyboard, ArrowsDoNotMoveTheFocusAmongPushButtons) {
  // Only the first button has WS_GROUP, so all three form one group, as the radio buttons do
  // elsewhere. Arrow keys must still leave the focus where it is, for the "MfcButton" class too.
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
      // Focus is set anew before each key, so one wrong move does not carry over into the
      // following checks.
      dialog.GetDlgItemWidget(id)->setFocus();
      QTest::keyClick(dialog.GetDlgItemWidget(id), static_cast<Qt::Key>(key));
      EXPECT_EQ(dialog.GetFocusId(), id) << "key " << key;
    }
  }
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
  // Left or Backspace at the start of a field goes to the end of the previous one, and at that
  // edge Backspace deletes nothing. Inside a field Backspace edits as usual: in "168" with the
  // cursor at 2 it removes the 6, which leaves "18" and the cursor at 1. At the outer ends the
  // cursor stays put.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each row, because the Backspace row changes the second field.
    dialog.address.SetAddress(192, 168, 1, 10);
    QLineEdit* field = widget->Field(c.field);
    field->setFocus();
    // With text selected, Backspace would delete the selection and an arrow key would merely
    // collapse it, so the selection is cleared before the cursor is placed.
    field->deselect();
    field->setCursorPosition(c.cursor);
    QTest::keyClick(field, static_cast<Qt::Key>(c.key));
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
  // The first Backspace deletes the 7, the second moves from the now empty second field to the end
  // of "10", and the third deletes the 0. The "1" typed next makes the first field "11".
  for (int i = 0; i < 3; ++i) Press(Qt::Key_Backspace);
  Type("1");
  EXPECT_EQ(widget->Field(0)->text().toStdString(), "11");
  EXPECT_EQ(widget->Field(1)->text().toStdString(), "");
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
  // Every line begins with "1", so automatic completion would have put more than the typed
  // character into the edit.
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

TEST_F(SmallDialog, EnterClicksTheFocusedPushButtonElseIssuesOk) {
  dialog.GetDlgItemWidget(ID_PUSH)->setFocus();
  // The focused push button takes the key, so only its own command arrives and the dialog stays
  // open.
  Press(Qt::Key_Return);
  EXPECT_FALSE(dialog.HasEnded());
  ASSERT_EQ(dialog.commands.size(), 1u);
  EXPECT_EQ(dialog.commands[0].first, ID_PUSH);

  dialog.GetDlgItemWidget(ID_EDIT)->setFocus();
  // The edit is no button and the sample template has no default one, so the key falls back to
  // IDOK. Key_Enter is the keypad's key in Qt; the step above used Key_Return, so both are
  // covered.
  Press(Qt::Key_Enter);
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDOK);
}

TEST_F(SmallDialog, EscapeCancels) {
  // The focus is put on the combo box to show that Escape gets past a control that handles keys
  // itself.
  dialog.GetDlgItemWidget(ID_COMBO)->setFocus();
  Press(Qt::Key_Escape);
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDCANCEL);
}

TEST_F(SmallDialog, CloseBoxGoesThroughTheSystemCommandToCancel) {
  // Closing the widget is what the window's close box does; it has to end the dialog with the same
  // result as Escape.
  dialog.Widget()->close();
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), IDCANCEL);
}

TEST(DialogDefaultButton, EnterOutsideAPushButtonClicksTheDefaultButton) {
  const DialogItemTemplate items[] = {
      {"EDIT", ID_EDIT, "", 5, 5, 80, 12, WS_BORDER | WS_TABSTOP},
      {"BUTTON", ID_DEFAULT, "Go", 90, 5, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  const DialogTemplate withDefault{2, "D", "\xCB\xCE\xCC\xE5", 9, 0, 0, 140, 30, WS_POPUP | WS_CAPTION, 0, items};
  SampleDialog dialog(withDefault);
  ASSERT_TRUE(dialog.Create());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The event goes straight to the edit, so the window need not be active as it is in the fixture.
  // sendEvent() returns only after the event is handled, and the command can be checked at once.
  QCoreApplication::sendEvent(dialog.GetDlgItemWidget(ID_EDIT), &enter);
  ASSERT_EQ(dialog.commands.size(), 1u);
  EXPECT_EQ(dialog.commands[0].first, ID_DEFAULT);
  // The default button's id is not IDOK, so clicking it sends that command alone and must not end
  // the dialog.
  EXPECT_FALSE(dialog.HasEnded());
  dialog.DestroyWindow();
}

TEST(ModalDialog, DoModalRunsUntilEndDialogAndGivesItsResult) {
  SampleDialog dialog;
  // Queued before DoModal(), which does not return until the dialog ends; the timer fires in its
  // event loop, with the window already shown. The result 42 is neither IDOK nor IDCANCEL, so it
  // can only come from this call.
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dialog.Widget() && dialog.Widget()->isVisible());
    dialog.EndDialog(42);
  });
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.Widget(), nullptr);  // the window is gone afterwards
}

TEST(MessageBoxes, TheHookSeesTextCaptionAndFlagsAndAnswers) {
  // One answer is queued, for the first box. The two after it must return IDOK without one.
  platform::MessageBoxRecorder recorder({IDNO});
  SampleDialog dialog;
  ASSERT_TRUE(dialog.Create());
  EXPECT_EQ(dialog.MessageBox("Reset?", "Confirm", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(dialog.MessageBox("Done"), IDOK);
  // Code below the widget layer goes through the same presenter.
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "Port error", "Application Error", MB_ICONERROR), IDOK);
  ASSERT_EQ(recorder.Calls().size(), 3u);
  EXPECT_EQ(recorder.Calls()[0].text, "Reset?");
  EXPECT_EQ(recorder.Calls()[0].caption, "Confirm");
  EXPECT_EQ(recorder.Calls()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  // Compared by address: the recorded owner has to be this very dialog object.
  EXPECT_EQ(recorder.Calls()[0].owner, &dialog);
  EXPECT_EQ(recorder.Calls()[1].caption, CString(AfxGetAppName()));  // no caption: the application name
  EXPECT_EQ(recorder.Calls()[2].caption, "Application Error");
  dialog.DestroyWindow();
}

TEST(MessageBoxes, OnScreenBoxesShowTheButtonsAndDefaultTheFlagsAsk) {
  platform::InstallMessageBoxPresenter();
  struct Case {
    UINT type;
    QString defaultText;
    int answer;
  };
  const Case cases[] = {
      {MB_OK, "OK", IDOK},
      {MB_YESNO | MB_DEFBUTTON2, "&No", IDNO},
      {MB_YESNO, "&Yes", IDYES},
      {MB_OKCANCEL | MB_DEFBUTTON2, "Cancel", IDCANCEL},
  };
  for (const Case& c : cases) {
    QString seenTitle, seenDefault, seenText;
    // The lambda runs while ShowModalMessageBox() below is still blocking, and its click is what
    // lets that call return. It captures by reference, which works because the strings outlive the
    // call.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
      box->defaultButton()->click();
    });
    // Each row ties three things together: the flags choose the buttons and the default, the click
    // presses that default, and the return value is its id. MB_OKCANCEL | MB_DEFBUTTON2 therefore
    // gives "Cancel" and IDCANCEL.
    EXPECT_EQ(platform::ShowModalMessageBox(nullptr, "Connection Failed\xA3\xA1", nullptr, c.type), c.answer);
    EXPECT_EQ(seenDefault, c.defaultText);
    EXPECT_EQ(seenText, QString::fromUtf8("Connection Failed！"));
    EXPECT_EQ(seenTitle, QString::fromUtf8(AfxGetAppName()));
  }
}

}  // namespace
