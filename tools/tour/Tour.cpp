// SPDX-License-Identifier: MIT
#include "tools/tour/Tour.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"

namespace tour {
namespace {

using dialog::driver::AddressValue;
using dialog::driver::DialogDriver;
using dialog::driver::DottedText;
using dialog::driver::Utf8;

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out.empty() ? "(empty)" : out;
}

std::string Shown(const std::string& text) { return text.empty() ? "(blank)" : text; }

// "198.18.0.11" -> "198.18.0.111": an address in the same /24 to give the device.
std::string NewAddressFor(const std::string& device) {
  // Keeps the upper three bytes and moves the last one: 11 gives (11 + 100) % 254 + 1 = 112, and
  // 200 gives 300 % 254 + 1 = 47. The result stays within 1 to 254, clear of .0 and .255, and
  // always differs from the device's own last byte.
  const DWORD value = AddressValue(device);
  return DottedText((value & 0xFFFFFF00u) | (((value & 0xFFu) + 100u) % 254u + 1u));
}

std::string GatewayFor(const std::string& device) {
  return DottedText((AddressValue(device) & 0xFFFFFF00u) | 0xFEu);
}

// Carries the dialog's driver, the step counter and the failure mark through the tour. The step
// functions act through the driver and report through Step; RunTour reads the outcome from Failed
// at the end.
class Session {
 public:
  Session(CChronelDlg& dialog, const TourOptions& options) : driver_(dialog), options_(options) {}

  DialogDriver& Driver() { return driver_; }

  // Records one step: its screenshot and what it showed. A step that did not
  // see what it waited for marks the tour as failed but the tour goes on, so
  // the screenshots show where it went wrong.
  void Step(const std::string& name, const std::string& shown, bool ok = true) {
    ++number_;
    char prefix[16];
    // Two digits keep the files in step order when sorted by name, as in 01-start.png.
    std::snprintf(prefix, sizeof prefix, "%02d", number_);
    const std::string file = options_.outputDir + "/" + prefix + "-" + name + ".png";
    const bool saved = driver_.SaveScreenshot(file);
    std::printf("%s %-18s %s%s\n", prefix, name.c_str(), shown.c_str(), ok ? "" : "  [NOT AS EXPECTED]");
    if (!saved) std::printf("   (screenshot %s could not be saved)\n", file.c_str());
    // Flushed at each step, so the lines printed so far are out even if a later step hangs or
    // crashes.
    std::fflush(stdout);
    // The mark is never cleared, and a screenshot that could not be saved sets it too.
    failed_ = failed_ || !ok || !saved;
  }

  std::string Buttons() const {
    const std::vector<bool> on = driver_.ConnectionButtons();
    auto state = [](bool enabled) { return enabled ? "on" : "off"; };
    return std::string("Connect ") + state(on[0]) + ", Search " + state(on[1]) + ", Close " + state(on[2]);
  }

  std::string Settings() const {
    return "mode " + Shown(driver_.IpModeText()) + ", IP " + Shown(driver_.AddressText(AddressControl::Ip)) +
           ", mask " + Shown(driver_.AddressText(AddressControl::Mask)) + ", gateway " +
           Shown(driver_.AddressText(AddressControl::Gateway)) + ", MAC " + Shown(driver_.MacText());
  }

  // Clicks a button and waits until `boxes` more message boxes were shown.
  bool ClickForBoxes(int controlId, std::size_t boxes) {
    // Counted before the click, so that boxes from earlier steps do not satisfy the wait.
    const std::size_t before = driver_.Boxes().size();
    driver_.Click(controlId);
    return DialogDriver::WaitFor([&] { return driver_.Boxes().size() >= before + boxes; });
  }

  std::string LastBoxes(std::size_t count) const {
    const std::vector<std::string> texts = driver_.BoxTexts();
    // The smaller of the two counts keeps the start inside the list when fewer boxes were shown
    // than asked for.
    std::vector<std::string> last(texts.end() - static_cast<long>(std::min(count, texts.size())), texts.end());
    std::string out;
    for (const std::string& t : last) out += (out.empty() ? "" : " / ") + ("\"" + t + "\"");
    return out.empty() ? "no message" : "message " + out;
  }

  // Clears the fields and queries the connected device again.
  bool Requery() {
    // The wait below takes a filled MAC field as the sign of a reply, so the fields must be
    // cleared first: a MAC left from the last query would end it at once.
    driver_.Click(IDC_CLEAR);
    driver_.Click(IDC_QUERY);
    return DialogDriver::WaitFor([&] { return !driver_.MacText().empty(); });
  }

  bool Failed() const { return failed_; }

 private:
  DialogDriver driver_;
  // Held by reference: the options must outlive the session.
  const TourOptions& options_;
  int number_ = 0;
  bool failed_ = false;
};

void OfflineSteps(Session& s) {
  DialogDriver& d = s.Driver();
  d.Click(IDC_REFRESH);
  s.Step("refresh", "local addresses: " + Join(d.LocalAddressLines()));
  d.Click(IDC_CLEAR);
  s.Step("clear", s.Settings());
  std::printf("   (Search and Connect need the lab network: run as root, or with --lab)\n");
}

// The order matters: the steps after Connect talk to the device chosen before it, and the two
// later queries check what the submits and the reset did.
void NetworkSteps(Session& s, const TourOptions& options) {
  DialogDriver& d = s.Driver();
  d.Click(IDC_REFRESH);
  s.Step("refresh", "local addresses: " + Join(d.LocalAddressLines()) + "; chosen " +
                        Shown(Utf8(d.Dialog().localAddress)));

  d.Click(IDC_SEARCH);
  // More replies than expected also pass, and an expected count of 0 passes at once.
  const bool found = DialogDriver::WaitFor(
      [&] { return static_cast<int>(d.DeviceLines().size()) >= options.expectedDevices; });
  s.Step("search", "devices: " + Join(d.DeviceLines()), found);

  const int lines = static_cast<int>(d.DeviceLines().size());
  // A pick past the end falls back to the last line: 5 with three devices gives 2. With no devices
  // the pick is 0 and the step is marked as failed below.
  const int pick = lines == 0 ? 0 : std::min(options.pickLine, lines - 1);
  d.SelectDeviceLine(pick);
  // Read once, before any change is submitted: the new address and the gateway are both derived
  // from this one.
  const std::string device = d.DeviceAddressText();
  s.Step("select-device", "line " + std::to_string(pick) + " chosen; device address " + Shown(device),
         lines > 0);

  d.Click(IDC_CONNECT);
  // Boxes holds those of the whole session, so one shown in an earlier step fails this step as
  // well.
  const bool connected = d.Boxes().empty();
  s.Step("connect", s.Buttons() + "; " + s.LastBoxes(d.Boxes().size()), connected);

  d.Click(IDC_QUERY);
  const bool queried = DialogDriver::WaitFor([&] { return !d.MacText().empty(); });
  s.Step("query", s.Settings(), queried);

  d.CheckRadio(IpModeRadio::Dhcp);
  // Any message box counts as the answer here; its text goes into the step's line for the reader
  // to judge.
  bool acknowledged = s.ClickForBoxes(IDC_SUBMIT_IP_MODE, 1);
  s.Step("submit-ip-type", "DHCP sent; " + s.LastBoxes(1), acknowledged);

  const std::string newAddress = NewAddressFor(device);
  d.SetAddressField(AddressControl::Ip, newAddress);
  acknowledged = s.ClickForBoxes(IDC_SUBMIT_IP, 1);
  s.Step("submit-ip", newAddress + " sent; " + s.LastBoxes(1), acknowledged);

  d.SetAddressField(AddressControl::Mask, "255.255.0.0");
  acknowledged = s.ClickForBoxes(IDC_SUBMIT_MASK, 1);
  s.Step("submit-mask", "255.255.0.0 sent; " + s.LastBoxes(1), acknowledged);

  const std::string gateway = GatewayFor(device);
  d.SetAddressField(AddressControl::Gateway, gateway);
  acknowledged = s.ClickForBoxes(IDC_SUBMIT_GATEWAY, 1);
  s.Step("submit-gateway", gateway + " sent; " + s.LastBoxes(1), acknowledged);

  // Passes only if the device reports the DHCP mode sent above; the address, mask and gateway are
  // shown but not compared.
  s.Step("query-changed", s.Settings(), s.Requery() && d.IpModeText() == "DHCP");

  // Set before the click, because the reset asks for confirmation before it goes ahead.
  d.SetYesNoAnswer(IDYES);
  acknowledged = s.ClickForBoxes(IDC_FACTORY_RESET, 2);  // the confirmation, then the device's answer
  s.Step("factory-reset", "answered Yes; " + s.LastBoxes(2), acknowledged);

  // The mode was DHCP before the reset, so Static here shows that the reset took effect.
  s.Step("query-factory", s.Settings(), s.Requery() && d.IpModeText() == "Static");

  d.Click(IDC_CLOSE_CONNECTION);
  // Nothing is waited for: the buttons must already have changed when the click returns.
  s.Step("close", s.Buttons(), d.IsEnabled(IDC_CONNECT) && !d.IsEnabled(IDC_CLOSE_CONNECTION));
}

}  // namespace

int RunTour(const TourOptions& options) {
  std::error_code error;
  // A folder that already exists is no error, so a repeated tour writes into the same one.
  std::filesystem::create_directories(options.outputDir, error);
  if (error) {
    std::fprintf(stderr, "chronel-tour: cannot create %s: %s\n", options.outputDir.c_str(),
                 error.message().c_str());
    return 1;
  }

  CChronelDlg dialog;
  if (!dialog.Create()) {
    std::fprintf(stderr, "chronel-tour: the dialog could not be created\n");
    return 1;
  }
  int status = 0;
  {
    // The inner block ends the session, and the driver in it, while the dialog still exists; only
    // then is the dialog closed.
    Session session(dialog, options);
    DialogDriver::Settle(std::chrono::milliseconds(100));  // first layout and paint
    session.Step("start", "local addresses: " + Join(session.Driver().LocalAddressLines()) +
                              "; device address " + session.Driver().DeviceAddressText() + "; " +
                              session.Buttons());
    if (options.offline) {
      OfflineSteps(session);
    } else {
      NetworkSteps(session, options);
    }
    // Taken inside the block, as the session is gone after it.
    status = session.Failed() ? 1 : 0;
  }
  dialog.SendMessage(WM_CLOSE);  // as the window's close box: closes the endpoint, ends the dialog
  dialog.DestroyWindow();
  std::printf("Screenshots in %s\n", options.outputDir.c_str());
  return status;
}

}  // namespace tour
