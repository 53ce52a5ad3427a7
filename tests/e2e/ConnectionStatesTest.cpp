// SPDX-License-Identifier: MIT
// The connection controls' states through the real dialog, in the cases
// that send nothing: a Connect that cannot open an endpoint, and Close in
// each connection mode. Runs anywhere; no packet leaves the process.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/ui/WinApp.h"
#include "tools/tour/DialogDriver.h"

namespace {

using tour::DialogDriver;

class ConnectionStates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    driver = std::make_unique<DialogDriver>(dialog);
  }
  void TearDown() override {
    driver.reset();
    dialog.DestroyWindow();
  }

  // Connect, Search, Close.
  std::vector<bool> Buttons() const { return driver->ConnectionButtons(); }

  CChronelDlg dialog;
  std::unique_ptr<DialogDriver> driver;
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
