// SPDX-License-Identifier: MIT
// The main dialog built from its template, offscreen. Nothing here presses
// Search or Connect: the connection mode stays None, so no frame is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "dialog/ChronelDlg.h"
#include "dialog/Resource.h"
#include "platform/ui/DialogWidget.h"
#include "platform/ui/Icon.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/WinApp.h"

namespace {

// The real dialog, recording the commands it receives before handling them.
class RecordingDlg : public CChronelDlg {
 public:
  // Holds the low word of every WM_COMMAND in order of arrival. Nothing clears it, so a test
  // compares it with all commands since the fixture was built.
  std::vector<int> commandIds;

 protected:
  // Records before passing the message on, so a command whose handler ends the dialog or opens a
  // box is still listed.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_COMMAND) commandIds.push_back(LOWORD(wParam));
    return CChronelDlg::OnWndMsg(message, wParam, lParam, result);
  }
};

class MainDialog : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a window that was not
  // created or is not active.
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.Widget()));  // keys as in an active window
  }
  void TearDown() override { dialog.DestroyWindow(); }

  void Press(QWidget* target, int key) { QTest::keyClick(target, static_cast<Qt::Key>(key)); }
  // Asked again for each key press, because the previous key may have moved the focus.
  QWidget* FocusWidget() { return dialog.Widget()->focusWidget(); }

  // Declared ahead of the dialog, so it is built first and destroyed last and is in place for the
  // dialog's whole life.
  platform::MessageBoxRecorder boxes;
  RecordingDlg dialog;
};

TEST_F(MainDialog, StartsWithCloseDisabledDefaultAddressEmptyMacAndFocusOnQuery) {
  EXPECT_FALSE(dialog.closeButton.IsWindowEnabled());
  EXPECT_TRUE(dialog.connectButton.IsWindowEnabled());
  EXPECT_TRUE(dialog.searchButton.IsWindowEnabled());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_DEVICE_ADDRESS), "192.168.0.100");
  EXPECT_EQ(dialog.macEdit.GetWindowText(), "");
  EXPECT_FALSE(dialog.macEdit.IsWindowEnabled());
  EXPECT_EQ(dialog.protocol.connectionMode, ConnectionMode::None);
  EXPECT_EQ(dialog.GetWindowText(), "Chronel");
  EXPECT_EQ(dialog.GetIcon(TRUE), dialog.icon);
  EXPECT_EQ(dialog.GetIcon(FALSE), dialog.icon);
  // Refresh ran: the selected local address is the list's first (lowest) line.
  if (dialog.localAddressCombo.GetCount() > 0) {
    EXPECT_EQ(dialog.localAddressCombo.GetCurSel(), 0);
    EXPECT_EQ(dialog.localAddress, dialog.localAddressCombo.GetLBText(0));
  }

  ASSERT_EQ(dialog.GetFocusId(), IDC_QUERY);
  Press(FocusWidget(), Qt::Key_Return);  // Query, in mode None: nothing is sent
  // Exactly one id: Enter pressed the focused button and did not also act as OK, which would have
  // ended the dialog.
  EXPECT_EQ(dialog.commandIds, std::vector<int>{IDC_QUERY});
  EXPECT_FALSE(dialog.HasEnded());
  EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(MainDialog, TabFollowsTheTemplateOrder) {
  // Every control but labels and group boxes, in template order, the two
  // radio buttons as one stop; the disabled MAC edit and Close button are
  // passed over.
  const std::vector<int> order = {IDC_QUERY,          IDC_SUBMIT_IP,      IDC_CLEAR,          IDC_DHCP,
                                  IDC_CONNECT,        IDC_DEVICE_ADDRESS, IDC_SUBMIT_MASK,    IDC_SUBMIT_GATEWAY,
                                  IDC_SUBMIT_IP_MODE, IDC_SEARCH,         IDC_DEVICE_LIST,    IDC_IPADDRESS,
                                  IDC_MASK,           IDC_GATEWAY,        IDC_REFRESH,        IDC_LOCAL_ADDRESS,
                                  IDC_FACTORY_RESET};
  EXPECT_EQ(dialog.TabOrder(), order);
  // The starting focus counts as the first of the 17 stops, so the loop presses Tab 16 times.
  std::vector<int> visited{dialog.GetFocusId()};
  for (std::size_t i = 1; i < order.size(); ++i) {
    Press(FocusWidget(), Qt::Key_Tab);
    visited.push_back(dialog.GetFocusId());
  }
  EXPECT_EQ(visited, order);
  // One more Tab from the last stop, Factory Reset, wraps round to the first.
  Press(FocusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog.GetFocusId(), IDC_QUERY);

  // Enabled again, Close takes its place between Submit (IP type) and Search.
  dialog.closeButton.EnableWindow(TRUE);
  const std::vector<int> withClose = dialog.TabOrder();
  // Fatal on a mismatch, since the lines below index into the list. Close takes index 9, which
  // Search held before, and the stops ahead of it keep their places.
  ASSERT_EQ(withClose.size(), order.size() + 1);
  EXPECT_EQ(withClose[8], IDC_SUBMIT_IP_MODE);
  EXPECT_EQ(withClose[9], IDC_CLOSE_CONNECTION);
}

TEST_F(MainDialog, IpTypeIsChosenAndSubmittedFromTheKeyboard) {
  dialog.GetDlgItemWidget(IDC_CLEAR)->setFocus();
  Press(FocusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog.GetFocusId(), IDC_DHCP);
  // Tab brings the focus to the radio group without checking anything; the arrow key below both
  // moves the focus and checks the button it reaches.
  EXPECT_FALSE(dialog.IsRadioChecked(IpModeRadio::Dhcp));
  Press(FocusWidget(), Qt::Key_Right);
  EXPECT_EQ(dialog.GetFocusId(), IDC_STATIC_MODE);
  EXPECT_TRUE(dialog.IsRadioChecked(IpModeRadio::Static));
  EXPECT_FALSE(dialog.IsRadioChecked(IpModeRadio::Dhcp));

  // On to Submit beside it: arrows there move nothing; Enter submits (in
  // mode None nothing is sent).
  for (int i = 0; i < 5; ++i) Press(FocusWidget(), Qt::Key_Tab);
  // Five Tabs from the radio buttons: Connect, the device address, Submit (mask), Submit
  // (gateway), then this button.
  ASSERT_EQ(dialog.GetFocusId(), IDC_SUBMIT_IP_MODE);
  Press(FocusWidget(), Qt::Key_Down);
  EXPECT_EQ(dialog.GetFocusId(), IDC_SUBMIT_IP_MODE);
  Press(FocusWidget(), Qt::Key_Return);
  // The arrow key that checked Static sent its command as a click would; the Tabs and the Down key
  // on the button added none.
  EXPECT_EQ(dialog.commandIds, (std::vector<int>{IDC_STATIC_MODE, IDC_SUBMIT_IP_MODE}));
  Press(FocusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(dialog.GetFocusId(), IDC_SUBMIT_GATEWAY);
}

TEST_F(MainDialog, OnlyALineChosenFromTheListChangesTheLocalAddress) {
  dialog.localAddressCombo.ResetContent();
  for (const char* line : {"198.18.0.1", "10.0.0.7", "198.18.0.100"}) dialog.localAddressCombo.AddString(line);
  dialog.localAddressCombo.SetCurSel(0);
  // Called by hand so that the starting value does not depend on whether SetCurSel notifies the
  // dialog.
  dialog.OnLocalAddressSelChange();
  ASSERT_EQ(dialog.localAddress, "10.0.0.7");

  // Typed, whether or not it begins or equals a line, and then left.
  QLineEdit* edit = static_cast<QComboBox*>(dialog.GetDlgItemWidget(IDC_LOCAL_ADDRESS))->lineEdit();
  edit->setFocus();
  edit->selectAll();
  for (const char c : std::string("198.18.0.100")) QTest::keyClick(edit, c);
  Press(FocusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog.localAddress, "10.0.0.7");
  EXPECT_EQ(dialog.localAddressCombo.GetWindowText(), "198.18.0.100");

  edit->setFocus();
  Press(edit, Qt::Key_Down);  // the next line of the list
  EXPECT_EQ(dialog.localAddress, "198.18.0.1");
}

TEST_F(MainDialog, DataExchangeMovesOnlyTheDeviceAddress) {
  dialog.SetDlgItemText(IDC_DEVICE_ADDRESS, " 198.18.0.7 ");
  dialog.SetMacText("00 1A 2B 3C 4D 5E");
  dialog.ipAddressCtrl.SetAddress(0xC612000A);
  dialog.localAddressCombo.SetWindowText("typed");
  const CString local = dialog.localAddress;

  // TRUE copies from the controls to the members, FALSE below from the members to the controls.
  // Each direction is followed by checks that the other fields kept their values.
  dialog.UpdateData(TRUE);
  EXPECT_EQ(dialog.deviceAddress, " 198.18.0.7 ");  // whole and untrimmed
  EXPECT_EQ(dialog.localAddress, local);

  dialog.deviceAddress = "198.18.0.9";
  dialog.UpdateData(FALSE);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_DEVICE_ADDRESS), "198.18.0.9");
  EXPECT_EQ(dialog.macEdit.GetWindowText(), "00 1A 2B 3C 4D 5E");
  EXPECT_EQ(dialog.GetAddress(AddressControl::Ip), 0xC612000Au);
  EXPECT_EQ(dialog.localAddressCombo.GetWindowText(), "typed");
}

TEST_F(MainDialog, HostWindowOperationsReachTheControls) {
  const struct {
    AddressControl control;
    int id;
  } addresses[] = {{AddressControl::Ip, IDC_IPADDRESS}, {AddressControl::Mask, IDC_MASK},
                   {AddressControl::Gateway, IDC_GATEWAY}};
  DWORD value = 0xC6120001;
  for (const auto& a : addresses) {
    dialog.SetAddress(a.control, value);
    DWORD shown = 0;
    // Reads the control directly as well as through GetAddress; if SetAddress and GetAddress both
    // picked the same wrong control, the round trip alone would still match.
    static_cast<CIPAddressCtrl&>(a.control == AddressControl::Ip     ? dialog.ipAddressCtrl
                                 : a.control == AddressControl::Mask ? dialog.maskCtrl
                                                                     : dialog.gatewayCtrl)
        .GetAddress(shown);
    EXPECT_EQ(shown, value) << a.id;
    EXPECT_EQ(dialog.GetAddress(a.control), value) << a.id;
    ++value;
  }
  dialog.SetRadioCheck(IpModeRadio::Dhcp, true);
  dialog.SetRadioCheck(IpModeRadio::Static, false);
  EXPECT_TRUE(dialog.IsRadioChecked(IpModeRadio::Dhcp));
  EXPECT_FALSE(dialog.IsRadioChecked(IpModeRadio::Static));
  EXPECT_EQ(dialog.dhcpRadio.GetCheck(), BST_CHECKED);

  dialog.AddDeviceLine("192.168.0.20");
  dialog.AddDeviceLine("192.168.0.100");
  dialog.AddDeviceLine("192.168.0.100");
  ASSERT_EQ(dialog.deviceList.GetCount(), 3);
  EXPECT_EQ(dialog.deviceList.GetText(0), "192.168.0.100");
  EXPECT_EQ(dialog.deviceList.GetText(1), "192.168.0.100");
  EXPECT_EQ(dialog.deviceList.GetText(2), "192.168.0.20");

  dialog.localAddressCombo.ResetContent();
  for (const char* address : {"198.18.0.1", "127.0.0.2", "0.0.0.0"}) dialog.localAddressCombo.AddString(address);
  EXPECT_EQ(dialog.localAddressCombo.GetLBText(0), "0.0.0.0");
  EXPECT_EQ(dialog.localAddressCombo.GetLBText(2), "198.18.0.1");

  EXPECT_EQ(dialog.ShowMessage("Configuration Successful!"), IDOK);
  ASSERT_EQ(boxes.Calls().size(), 1u);
  // ShowMessage is given no caption, so the box carries the application name.
  EXPECT_EQ(boxes.Calls()[0].caption, CString(AfxGetAppName()));
  EXPECT_EQ(boxes.Calls()[0].type, MB_OK);
}

TEST_F(MainDialog, EnterInTheAddressEditAndEscapeEndTheDialog) {
  const struct {
    int key;
    int result;
  } cases[] = {{Qt::Key_Return, IDOK}, {Qt::Key_Escape, IDCANCEL}};
  for (const auto& c : cases) {
    // The same dialog object is created again for each key, the first time over the window SetUp
    // made, so the Escape pass does not run on the window that Enter ended.
    ASSERT_TRUE(dialog.Create());
    dialog.SetDlgItemText(IDC_DEVICE_ADDRESS, "198.18.0.5");
    QWidget* edit = dialog.GetDlgItemWidget(IDC_DEVICE_ADDRESS);
    edit->setFocus();
    Press(edit, c.key);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.Result(), c.result);
  }
  EXPECT_EQ(dialog.deviceAddress, "198.18.0.5");  // OK took the data in first
}

TEST_F(MainDialog, SystemMenuEndsWithTheAboutItemWhichOpensAFreshAboutBoxEachTime) {
  const CMenu* menu = dialog.GetSystemMenu(FALSE);
  // Checked first because the lines below index the last two items and the first.
  ASSERT_GE(menu->GetMenuItemCount(), 3);
  const auto& items = menu->Items();
  EXPECT_EQ(items[items.size() - 2].flags, MF_SEPARATOR);
  EXPECT_EQ(items.back().id, IDM_ABOUTBOX);
  EXPECT_EQ(items.back().text, "About Chronel(&A)...");
  EXPECT_EQ(items.front().id, SC_MINIMIZE);

  // Choose it twice from the menu the dialog shows, and once with the system's low bits set.
  std::vector<QWidget*> boxesSeen;
  // Runs from a timer inside the About box's own modal loop, since the code that opens the box
  // does not go on until it closes.
  auto closeAboutBox = [&] {
    QWidget* about = QApplication::activeModalWidget();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About CHRONEL");
    // A mark on the widget tells a new box from a reused one; comparing pointers would not, as a
    // new box may get the address of a deleted one.
    EXPECT_FALSE(about->property("seen").isValid());  // not a box shown before
    about->setProperty("seen", true);
    boxesSeen.push_back(about);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(about, &escape);
  };
  auto* widget = static_cast<platform::DialogWidget*>(dialog.Widget());
  for (int i = 0; i < 2; ++i) {
    QMenu* shown = widget->MakeSystemMenu();
    // Queued before the item is triggered: trigger() returns only after the box has closed, so a
    // timer set after it would come too late.
    QTimer::singleShot(0, closeAboutBox);
    shown->actions().back()->trigger();
    delete shown;
  }
  QTimer::singleShot(0, closeAboutBox);
  // Windows keeps the low four bits of a WM_SYSCOMMAND wParam for itself, so the handler has to
  // mask them off before it compares the id.
  dialog.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX | 0x3, 0);
  EXPECT_EQ(boxesSeen.size(), 3u);
  // The Escape keys ended the About boxes and did not reach the dialog behind them.
  EXPECT_FALSE(dialog.HasEnded());
  EXPECT_EQ(dialog.GetDlgItemText(IDC_DEVICE_ADDRESS), "192.168.0.100");
}

TEST_F(MainDialog, EachNewWindowHasOneAboutItem) {
  const auto menuIds = [&] {
    std::vector<UINT> ids;
    for (const CMenu::Item& item : dialog.GetSystemMenu(FALSE)->Items()) ids.push_back(item.id);
    return ids;
  };
  const std::vector<UINT> first = menuIds();
  for (int window = 2; window <= 3; ++window) {
    dialog.DestroyWindow();
    ASSERT_TRUE(dialog.Create());
    // The whole id list is compared, so an About item or separator added again to a menu kept from
    // the previous window would show.
    EXPECT_EQ(menuIds(), first) << "window " << window;
  }
  EXPECT_EQ(std::count(first.begin(), first.end(), IDM_ABOUTBOX), 1);
}

TEST_F(MainDialog, MinimisedItPaintsItsIconCentredAndDragsWithIt) {
  EXPECT_EQ(reinterpret_cast<HCURSOR>(dialog.SendMessage(WM_QUERYDRAGICON)), dialog.icon);
  dialog.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
  ASSERT_TRUE(dialog.IsIconic());
  const QImage shown = dialog.Widget()->grab().toImage();
  const QImage icon = platform::IconImage(dialog.icon, 32);
  // Adding one before halving rounds an odd remainder up: a width of 101 leaves 69 and gives x =
  // 35, a width of 100 leaves 68 and gives 34.
  const int x = (shown.width() - 32 + 1) / 2, y = (shown.height() - 32 + 1) / 2;
  const QPoint samples[] = {{16, 1}, {16, 8}, {8, 23}};  // tile edge and two nodes
  for (const QPoint& p : samples) EXPECT_EQ(shown.pixel(x + p.x(), y + p.y()), icon.pixel(p)) << p.x() << "," << p.y();
  // Away from the icon the background was erased, not left with controls.
  EXPECT_EQ(shown.pixelColor(2, 2), dialog.Widget()->palette().window().color());

  // Restoring must bring back the controls that were not painted while the dialog was minimised.
  dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(dialog.IsIconic());
  EXPECT_TRUE(dialog.GetDlgItemWidget(IDC_QUERY)->isVisible());
}

TEST_F(MainDialog, ClearEmptiesTheConfigurationFieldsOnly) {
  dialog.SetRadioCheck(IpModeRadio::Static, true);
  dialog.SetAddress(AddressControl::Mask, 0xFFFFFF00);
  dialog.SetMacText("00 1A 2B 3C 4D 5E");
  dialog.AddDeviceLine("198.18.0.10");
  dialog.ClickButton(IDC_CLEAR);
  EXPECT_FALSE(dialog.IsRadioChecked(IpModeRadio::Static));
  // Asks for blank rather than for address 0, since the fields must be empty and not show zeros.
  EXPECT_TRUE(dialog.maskCtrl.IsBlank());
  EXPECT_EQ(dialog.macEdit.GetWindowText(), "");
  // The list of found devices and the address to connect to are not configuration fields, so Clear
  // leaves both.
  EXPECT_EQ(dialog.deviceList.GetCount(), 1);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_DEVICE_ADDRESS), "192.168.0.100");
}

}  // namespace
