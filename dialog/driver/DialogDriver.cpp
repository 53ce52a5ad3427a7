// SPDX-License-Identifier: MIT
#include "dialog/driver/DialogDriver.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QThread>

#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/TextCodec.h"

namespace dialog::driver {

// Performs operator actions on the dialog's own widgets and reads back what its controls show.
// Actions go in through button clicks, list and combo selections and typed text; readers turn
// control contents into UTF-8 strings. While a driver exists, its message box hook records each
// box and supplies the answer. WaitFor runs Qt events until a condition holds, which gives replies
// from other threads a chance to reach the dialog between an action and a read.
DWORD AddressValue(const std::string& dotted) {
  in_addr parsed{};
  if (inet_pton(AF_INET, dotted.c_str(), &parsed) != 1) return 0;
  return ntohl(parsed.s_addr);
}

std::string DottedText(DWORD address) {
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string Utf8(const CString& text) { return platform::ToUnicode(text).toStdString(); }

DialogDriver::DialogDriver(CChronelDlg& dialog, int yesNoAnswer) : dialog_(dialog), yesNoAnswer_(yesNoAnswer) {
  // The hook captures this, so it must not outlive the driver; the destructor takes it out again.
  platform::SetMessageBoxHook([this](const platform::MessageBoxCall& call) {
    boxes_.push_back(call);
    // The mask strips icon and default-button flags, so MB_YESNO | MB_ICONQUESTION (0x24) still
    // compares as MB_YESNO (4). The answer is read when the box appears, so SetYesNoAnswer affects
    // later boxes.
    if ((call.type & MB_TYPEMASK) == MB_YESNO) return yesNoAnswer_;
    return platform::DefaultMessageBoxAnswer(call.type);
  });
}

DialogDriver::~DialogDriver() { platform::SetMessageBoxHook(nullptr); }

// Gateway leaves the switch for the final return, so every path yields a reference.
CIPAddressCtrl& DialogDriver::AddressCtrl(AddressControl control) const {
  switch (control) {
    case AddressControl::Ip:
      return dialog_.ipAddressCtrl;
    case AddressControl::Mask:
      return dialog_.maskCtrl;
    case AddressControl::Gateway:
      break;
  }
  return dialog_.gatewayCtrl;
}

void DialogDriver::Click(int controlId) { dialog_.ClickButton(controlId); }

void DialogDriver::SelectDeviceLine(int index) {
  // A missing control or one of another widget type makes the cast null, and the call then does
  // nothing.
  if (auto* list = dynamic_cast<platform::ListBoxWidget*>(dialog_.GetDlgItemWidget(IDC_DEVICE_LIST))) {
    list->ChooseLine(index);
  }
}

void DialogDriver::SelectLocalAddressLine(int index) {
  if (auto* combo = qobject_cast<QComboBox*>(dialog_.GetDlgItemWidget(IDC_LOCAL_ADDRESS))) {
    combo->setCurrentIndex(index);
  }
}

void DialogDriver::TypeDeviceAddress(const std::string& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(dialog_.GetDlgItemWidget(IDC_DEVICE_ADDRESS))) {
    // setText emits textChanged but not textEdited, unlike real key presses.
    edit->setText(QString::fromStdString(text));
  }
}

void DialogDriver::SetAddressField(AddressControl control, const std::string& dotted) {
  if (dotted.empty()) {
    AddressCtrl(control).ClearAddress();
  } else {
    dialog_.SetAddress(control, AddressValue(dotted));
  }
}

void DialogDriver::CheckRadio(IpModeRadio radio) {
  dialog_.ClickButton(radio == IpModeRadio::Dhcp ? IDC_DHCP : IDC_STATIC_MODE);
}

std::vector<std::string> DialogDriver::DeviceLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < dialog_.deviceList.GetCount(); ++i) lines.push_back(Utf8(dialog_.deviceList.GetText(i)));
  return lines;
}

std::vector<std::string> DialogDriver::LocalAddressLines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < dialog_.localAddressCombo.GetCount(); ++i) {
    lines.push_back(Utf8(dialog_.localAddressCombo.GetLBText(i)));
  }
  return lines;
}

std::string DialogDriver::DeviceAddressText() const { return Utf8(dialog_.GetDlgItemText(IDC_DEVICE_ADDRESS)); }

std::string DialogDriver::MacText() const { return Utf8(dialog_.macEdit.GetWindowText()); }

std::string DialogDriver::AddressText(AddressControl control) const {
  CIPAddressCtrl& ctrl = AddressCtrl(control);
  // Blank has to be tested before the value is read, since a number alone cannot express it.
  if (ctrl.IsBlank()) return "";
  DWORD value = 0;
  ctrl.GetAddress(value);
  return DottedText(value);
}

std::string DialogDriver::IpModeText() const {
  // DHCP is tested first, so it wins if both radios are checked.
  if (dialog_.dhcpRadio.GetCheck() == BST_CHECKED) return "DHCP";
  if (dialog_.staticRadio.GetCheck() == BST_CHECKED) return "Static";
  return "";
}

bool DialogDriver::IsEnabled(int controlId) const {
  const QWidget* widget = dialog_.GetDlgItemWidget(controlId);
  // A missing control counts as disabled, and so does one whose parent widget is disabled.
  return widget && widget->isEnabled();
}

std::vector<bool> DialogDriver::ConnectionButtons() const {
  return {IsEnabled(IDC_CONNECT), IsEnabled(IDC_SEARCH), IsEnabled(IDC_CLOSE_CONNECTION)};
}

std::vector<std::string> DialogDriver::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes_) texts.push_back(Utf8(box.text));
  return texts;
}

bool DialogDriver::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a zero
  // timeout. Time is checked only between rounds of events, so a slow handler can carry the call
  // past the limit.
  while (!done()) {
    if (clock.elapsed() >= timeout.count()) return false;
    // Waits for the next event (a reply handed over by the receive thread)
    // rather than spinning; the short cap re-checks the condition.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

void DialogDriver::Settle(std::chrono::milliseconds duration) {
  // The condition never holds, so events are handled for the whole duration and the false result
  // is expected.
  WaitFor([] { return false; }, duration);
}

bool DialogDriver::SaveScreenshot(const std::string& path) const {
  QWidget* window = dialog_.Widget();
  if (!window) return false;
  // Lists show new lines once per frame; the picture shows every line they hold.
  // (The list widget has no meta-object of its own, so it is told apart from
  // other list views by its C++ type.)
  for (QListView* view : window->findChildren<QListView*>()) {
    if (auto* list = dynamic_cast<platform::ListBoxWidget*>(view)) list->CatchUp();
  }
  // grab renders the widget itself, so windows covering it do not appear in the picture; a failed
  // write returns false.
  return window->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace dialog::driver
