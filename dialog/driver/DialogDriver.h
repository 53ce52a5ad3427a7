// SPDX-License-Identifier: MIT
#pragma once
// Drives the real main dialog as an operator would: clicks its buttons,
// chooses lines of its lists through their widgets (so the dialog gets the
// same selection-change notifications as from a mouse), reads what its
// controls show, answers its message boxes and takes screenshots. The
// driver of the dialog's end-to-end and stress tests and of the benchmarks
// that run the dialog; the scripted tour plays its script through it too.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/ui/MessageBoxes.h"

namespace dialog::driver {

class DialogDriver {
 public:
  // Answers every message box: Yes/No boxes with `yesNoAnswer`, others with
  // their default button. Every box is recorded.
  explicit DialogDriver(CChronelDlg& dialog, int yesNoAnswer = IDYES);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  CChronelDlg& Dialog() { return dialog_; }

  // Operator actions.
  void Click(int controlId);
  void SelectDeviceLine(int index);
  void SelectLocalAddressLine(int index);
  void TypeDeviceAddress(const std::string& text);
  void SetAddressField(AddressControl control, const std::string& dotted);
  void CheckRadio(IpModeRadio radio);
  void SetYesNoAnswer(int answer) { yesNoAnswer_ = answer; }

  // What the controls show (texts in UTF-8).
  std::vector<std::string> DeviceLines() const;
  std::vector<std::string> LocalAddressLines() const;
  std::string DeviceAddressText() const;
  std::string MacText() const;
  // "a.b.c.d", or "" when every field is blank.
  std::string AddressText(AddressControl control) const;
  // "DHCP", "Static" or "" when neither radio is checked.
  std::string IpModeText() const;
  bool IsEnabled(int controlId) const;
  // Whether Connect, Search and Close are enabled, in that order.
  std::vector<bool> ConnectionButtons() const;

  // The boxes shown so far (texts in UTF-8) and the full record.
  const std::vector<platform::MessageBoxCall>& Boxes() const { return boxes_; }
  std::vector<std::string> BoxTexts() const;
  void ForgetBoxes() { boxes_.clear(); }

  // Lets the dialog handle events (replies arriving) until `done` holds or the time is up.
  static bool WaitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  static void Settle(std::chrono::milliseconds duration);

  // Saves the dialog as it looks now as a PNG.
  bool SaveScreenshot(const std::string& path) const;

 private:
  CIPAddressCtrl& AddressCtrl(AddressControl control) const;

  CChronelDlg& dialog_;
  int yesNoAnswer_;
  std::vector<platform::MessageBoxCall> boxes_;
};

// "a.b.c.d" to the 32-bit value of an address control (first field most significant), and back.
DWORD AddressValue(const std::string& dotted);
std::string DottedText(DWORD address);
// A GBK text as UTF-8.
std::string Utf8(const CString& text);

}  // namespace dialog::driver
