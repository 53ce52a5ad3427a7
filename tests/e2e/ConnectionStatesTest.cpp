// SPDX-License-Identifier: MIT
// The connection controls' states through the real dialog, in the cases
// that send nothing: a Connect that cannot or must not open an endpoint, and
// Close in each connection mode. Runs anywhere; no packet leaves the process.
#include <gtest/gtest.h>

#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"
#include "platform/ui/WinApp.h"
#include "tests/e2e/OffscreenDialog.h"

namespace {

using dialog::driver::DialogDriver;

class ConnectionStates : public OffscreenDialog {
 protected:
  // Connect, Search, Close.
  std::vector<bool> Buttons() const { return driver->ConnectionButtons(); }
};

const std::vector<bool> IDLE{true, true, false};
const std::vector<bool> CONNECTED{false, false, true};

TEST_F(ConnectionStates, ConnectThatCannotOpenSaysSoAndStillEntersConnected) {
  // None of these texts names an IPv4 device, so no endpoint is opened.
  const char* const texts[] = {"", "not an address", "198.18.0", " 198.18.0.10", "198.18.0.10 "};
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("device address \"") + text + "\"");
    driver->ForgetBoxes();
    driver->TypeDeviceAddress(text);
    driver->Click(IDC_CONNECT);
    ASSERT_EQ(driver->Boxes().size(), 1u);
    EXPECT_EQ(driver->Boxes()[0].text, "Connection Failed\xA3\xA1");  // full-width '!' in GBK
    EXPECT_EQ(driver->Boxes()[0].caption, AfxGetAppName());
    EXPECT_EQ(driver->Boxes()[0].type, MB_OK);
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_EQ(dialog.protocol.connectionMode, ConnectionMode::Udp);
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 0);
    EXPECT_EQ(driver->DeviceAddressText(), text);  // the edit keeps what was typed

    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(Buttons(), IDLE);
    EXPECT_EQ(dialog.protocol.connectionMode, ConnectionMode::None);
  }
}

TEST_F(ConnectionStates, ConnectRefusesAddressesThatNameNoSingleHost) {
  // The reason follows the usual first line; nothing is opened, and the
  // controls behave as after any failed Connect.
  const struct {
    const char* address;
    const char* reason;
  } cases[] = {
      {"255.255.255.255", "A broadcast address reaches every device; connect to one device's address."},
      {"0.0.0.0", "0.0.0.0 names no device."},
      {"224.0.0.1", "A multicast or reserved address names no single device."},
      {"239.255.255.250", "A multicast or reserved address names no single device."},
      {"240.0.0.1", "A multicast or reserved address names no single device."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    driver->ForgetBoxes();
    driver->TypeDeviceAddress(c.address);
    driver->Click(IDC_CONNECT);
    ASSERT_EQ(driver->Boxes().size(), 1u);
    EXPECT_EQ(driver->Boxes()[0].text, CString("Connection Failed\xA3\xA1\n") + c.reason);
    EXPECT_EQ(driver->Boxes()[0].caption, AfxGetAppName());
    EXPECT_EQ(driver->Boxes()[0].type, MB_OK);
    EXPECT_EQ(dialog.udpComm.UDPGetState(), 0);
    EXPECT_EQ(Buttons(), CONNECTED);
    EXPECT_EQ(dialog.protocol.connectionMode, ConnectionMode::Udp);
    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(Buttons(), IDLE);
  }
}

TEST_F(ConnectionStates, CloseLeavesEveryModeForIdleButOnlyAConnectionReenablesConnect) {
  const struct {
    ConnectionMode mode;
    bool connectEnabledAfter;
  } cases[] = {
      {ConnectionMode::Udp, true},
      {ConnectionMode::Serial, true},
      {ConnectionMode::None, false},  // nothing to leave: Connect stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    dialog.connectButton.EnableWindow(FALSE);
    dialog.searchButton.EnableWindow(FALSE);
    dialog.closeButton.EnableWindow(TRUE);
    dialog.protocol.connectionMode = c.mode;

    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(Buttons(), (std::vector<bool>{c.connectEnabledAfter, true, false}));
    EXPECT_EQ(dialog.protocol.connectionMode, ConnectionMode::None);
  }
}

}  // namespace
