// SPDX-License-Identifier: MIT
// The main dialog over a serial line: the operator types a port instead of
// an address, Connect opens it, and Query and Submit talk to chronel-device
// playing one device on a pty. No network is involved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "platform/comm/PortName.h"
#include "posix/testing/PtyPair.h"
#include "platform/ui/WinApp.h"
#include "tests/lab/LabNetwork.h"
#include "dialog/driver/DialogDriver.h"

namespace {

using ::testing::ElementsAre;
using dialog::driver::DialogDriver;

// The device the simulator plays, and how the dialog shows it.
const char* const DEVICE = "ip=198.18.0.10,mask=255.255.0.0,gw=198.18.0.1,mac=00:1A:2B:3C:4D:5E,mode=dhcp";
struct Shown {
  std::string mode, address, mask, gateway, mac;
};
const Shown DEVICE_SHOWN{"DHCP", "198.18.0.10", "255.255.0.0", "198.18.0.1", "00 1A 2B 3C 4D 5E"};

const std::vector<bool> IDLE{true, true, false};       // Connect, Search, Close
const std::vector<bool> CONNECTED{false, false, true};

// A bound for waits that a sanitizer on a busy machine makes long.
constexpr std::chrono::seconds LONG_WAIT{60};

class SerialDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device leaves the last query of the chain (whose reply the dialog
    // ignores) unanswered: the chain has ended when the MAC is shown, so a
    // Close that follows never cuts a reply in half.
    ASSERT_TRUE(simulator_.Start({"--pty", "--device", DEVICE, "--log", logPath_, "--fault", "none,cmd=0x16"}))
        << simulator_.Error();
    slave_ = simulator_.FirstLine();
    ASSERT_EQ(slave_.rfind("/dev/pts/", 0), 0u) << slave_;
    ASSERT_TRUE(dialog_.Create());
    driver_ = std::make_unique<DialogDriver>(dialog_);
  }

  void TearDown() override {
    driver_.reset();
    dialog_.DestroyWindow();
    simulator_.Stop();
    std::remove(logPath_.c_str());
  }

  DialogDriver& D() { return *driver_; }

  void Connect(const std::string& text) {
    D().TypeDeviceAddress(text);
    D().Click(IDC_CONNECT);
  }

  // Clear, Query, and wait until the last field of the chain (MAC) is filled.
  bool Requery() {
    D().Click(IDC_CLEAR);
    D().Click(IDC_QUERY);
    return DialogDriver::WaitFor([&] { return !D().MacText().empty(); });
  }

  void ExpectShows(const Shown& device) {
    EXPECT_EQ(D().IpModeText(), device.mode);
    EXPECT_EQ(D().AddressText(AddressControl::Ip), device.address);
    EXPECT_EQ(D().AddressText(AddressControl::Mask), device.mask);
    EXPECT_EQ(D().AddressText(AddressControl::Gateway), device.gateway);
    EXPECT_EQ(D().MacText(), device.mac);
  }

  // Close, and wait until the monitoring thread has let go of the port.
  void CloseAndExpectIdle() {
    D().Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(D().ConnectionButtons(), IDLE);
    EXPECT_EQ(dialog_.protocol.connectionMode, ConnectionMode::None);
    EXPECT_TRUE(DialogDriver::WaitFor([&] { return dialog_.serialPort.GetComState() == 0; }));
  }

  // The frames the device received, as hex ("24 10 2A 31 30 0D 0A").
  std::vector<std::string> ReceivedByDevice() const {
    std::vector<std::string> frames;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) {
      const std::size_t bar = line.find(" | ");
      if (line.find(" rx ") != std::string::npos && bar != std::string::npos) frames.push_back(line.substr(bar + 3));
    }
    return frames;
  }

  const std::string logPath_ = "/tmp/chronel-serial-dialog-" + std::to_string(getpid()) + ".log";
  lab::Simulator simulator_;
  std::string slave_;
  CChronelDlg dialog_;
  std::unique_ptr<DialogDriver> driver_;
};

TEST_F(SerialDialog, QueryOverThePtyShowsTheDeviceWhateverTheBaudRate) {
  // Each round opens the line afresh: Close must have let go of it.
  for (const std::string& text : {slave_, slave_ + ":9600", "  " + slave_ + ":115200 "}) {
    SCOPED_TRACE("device address \"" + text + "\"");
    Connect(text);
    EXPECT_THAT(D().BoxTexts(), ElementsAre());
    EXPECT_EQ(D().ConnectionButtons(), CONNECTED);
    EXPECT_EQ(dialog_.protocol.connectionMode, ConnectionMode::Serial);
    EXPECT_EQ(dialog_.serialPort.GetComState(), 1);
    EXPECT_EQ(D().DeviceAddressText(), text);  // the edit keeps what was typed

    ASSERT_TRUE(Requery());
    ExpectShows(DEVICE_SHOWN);
    CloseAndExpectIdle();
  }
}

TEST_F(SerialDialog, SubmitReachesTheDeviceAndItsAnswerIsShown) {
  Connect(slave_);
  ASSERT_TRUE(Requery());

  D().SetAddressField(AddressControl::Mask, "255.255.255.0");
  D().Click(IDC_SUBMIT_MASK);
  ASSERT_TRUE(DialogDriver::WaitFor([&] { return !D().Boxes().empty(); }));
  EXPECT_THAT(D().BoxTexts(), ElementsAre("Configuration Successful!"));
  const auto frames = ReceivedByDevice();
  EXPECT_THAT(frames, ::testing::Contains("24 02 FF FF FF 00 2A 46 44 0D 0A"));

  Shown changed = DEVICE_SHOWN;
  changed.mask = "255.255.255.0";
  ASSERT_TRUE(Requery());
  ExpectShows(changed);
  CloseAndExpectIdle();
}

TEST_F(SerialDialog, TextsThatOpenNothingSayWhyAndCloseGivesBackIdle) {
  const std::string failed = "Connection Failed\xA3\xA1";  // full-width '!' in GBK
  const struct {
    std::string text;
    ConnectionMode mode;  // the link the text names
    std::string box;
  } cases[] = {
      {"COM200", ConnectionMode::Serial, failed + "\nCOM200: no such port"},  // no device behind that number
      {"com200:9600", ConnectionMode::Serial, failed + "\nCOM200: no such port"},
      {"/dev/ttyS250", ConnectionMode::Serial, failed + "\n/dev/ttyS250: no such port"},  // outside the table
      {"/dev/chronel-no-such-port", ConnectionMode::Serial, failed + "\n/dev/chronel-no-such-port: no such port"},
      {"/dev/null", ConnectionMode::Serial, failed + "\n/dev/null: not a serial port"},
      {"/dev/stdin", ConnectionMode::Serial, failed + "\n/dev/stdin: not a serial port"},
      {"/dev/tty", ConnectionMode::Serial, failed + "\n/dev/tty: not a serial port"},
      {"/dev/console", ConnectionMode::Serial, failed + "\n/dev/console: not a serial port"},
      // Neither a serial line nor an IPv4 address: the UDP path refuses it.
      {"COM0", ConnectionMode::Udp, failed},
      {"COM3:fast", ConnectionMode::Udp, failed},
      {"/dev/../tmp/port", ConnectionMode::Udp, failed},
      {"/tmp/port", ConnectionMode::Udp, failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("device address \"" + c.text + "\"");
    D().ForgetBoxes();
    Connect(c.text);
    ASSERT_EQ(D().Boxes().size(), 1u);
    EXPECT_EQ(D().Boxes()[0].text, c.box);
    EXPECT_EQ(D().Boxes()[0].caption, AfxGetAppName());
    EXPECT_EQ(D().Boxes()[0].type, MB_OK);
    EXPECT_EQ(D().ConnectionButtons(), CONNECTED);
    EXPECT_EQ(dialog_.protocol.connectionMode, c.mode);
    EXPECT_EQ(dialog_.serialPort.GetComState(), 0);
    EXPECT_EQ(dialog_.udpComm.UDPGetState(), 0);

    // Query has nowhere to go, and says nothing.
    D().Click(IDC_QUERY);
    DialogDriver::Settle(std::chrono::milliseconds(50));
    EXPECT_EQ(D().Boxes().size(), 1u);
    CloseAndExpectIdle();
  }
  EXPECT_THAT(ReceivedByDevice(), ElementsAre());
}

TEST_F(SerialDialog, ASpeedTheLineCannotTakeFailsTheConnect) {
  Connect(slave_ + ":1234");
  // The transport names the step that failed; the dialog says the Connect failed and why.
  ASSERT_EQ(D().Boxes().size(), 2u);
  EXPECT_EQ(D().Boxes()[0].caption, "Application Error");
  EXPECT_EQ(std::string(D().Boxes()[0].text).rfind("WARNING:  SetCommState() Failed", 0), 0u);
  EXPECT_EQ(D().Boxes()[1].text, "Connection Failed\xA3\xA1\n" + slave_ + ": the line cannot take these settings");
  EXPECT_EQ(dialog_.serialPort.GetComState(), 0);
  CloseAndExpectIdle();

  // The line is untouched: the same device answers at a speed it can take.
  Connect(slave_);
  ASSERT_TRUE(Requery());
  ExpectShows(DEVICE_SHOWN);
}

TEST_F(SerialDialog, SerialConnectClosesAnEndpointLeftOpen) {
  // An endpoint as Search leaves it, opened directly so nothing is sent.
  ASSERT_NE(dialog_.udpComm.UDPConnect(&dialog_, 23, "127.0.0.1", "127.0.0.1"), 0);
  Connect(slave_);
  EXPECT_EQ(dialog_.udpComm.UDPGetState(), 0);
  EXPECT_EQ(dialog_.protocol.connectionMode, ConnectionMode::Serial);
  ASSERT_TRUE(Requery());
  ExpectShows(DEVICE_SHOWN);
}

TEST_F(SerialDialog, ALineThatGoesAwaySaysSoOnceAndReleasesThePortAndCloseGivesBackIdle) {
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "bytes streaming in" : "idle");
    D().ForgetBoxes();
    // The far end: a line of our own, so the test chooses when it goes away.
    posix::testing::PtyPair line;
    ASSERT_TRUE(line.IsOpen());
    Connect(line.SlavePath());
    ASSERT_THAT(D().BoxTexts(), ElementsAre());
    const std::string disconnected = "COM" + std::to_string(posix::ComNumberForDevice(line.SlavePath())) +
                                     " (" + line.SlavePath() + "): the serial line was disconnected";

    if (streaming) {
      // Bytes that are no reply keep coming until the far end goes away, from the thread that sends them.
      std::atomic<std::size_t> sent = 0;
      std::atomic<bool> hangUp = false;
      std::atomic<bool> gone = false;
      std::thread farEnd([&] {
        while (!hangUp) {
          line.Send("0123456789");
          sent += 10;
        }
        line.HangUp();
        gone = true;
      });
      EXPECT_TRUE(DialogDriver::WaitFor([&] { return sent >= 200; }, LONG_WAIT));
      hangUp = true;
      DialogDriver::WaitFor([&] { return gone.load(); }, LONG_WAIT);  // the dialog reads on meanwhile
      farEnd.join();
    } else {
      line.HangUp();
    }

    // Bytes read before the line went are all handed on first, one by one.
    ASSERT_TRUE(DialogDriver::WaitFor([&] { return !D().Boxes().empty(); }, LONG_WAIT));
    EXPECT_TRUE(DialogDriver::WaitFor([&] { return dialog_.serialPort.GetComState() == 0; }, LONG_WAIT));
    EXPECT_EQ(line.DescriptorsOnSlave(), 0);
    // The controls stay as they were until the operator closes.
    EXPECT_EQ(D().ConnectionButtons(), CONNECTED);
    D().Click(IDC_QUERY);  // goes nowhere, and says nothing
    DialogDriver::Settle(std::chrono::milliseconds(100));
    ASSERT_EQ(D().Boxes().size(), 1u);
    EXPECT_EQ(D().Boxes()[0].text, disconnected);
    EXPECT_EQ(D().Boxes()[0].caption, "Application Error");
    EXPECT_EQ(D().Boxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
    CloseAndExpectIdle();
    EXPECT_EQ(D().Boxes().size(), 1u);
  }

  // The next line connects as usual.
  Connect(slave_);
  ASSERT_TRUE(Requery());
  ExpectShows(DEVICE_SHOWN);
}

TEST_F(SerialDialog, ClosingTheWindowClosesThePort) {
  Connect(slave_);
  ASSERT_EQ(dialog_.serialPort.GetComState(), 1);
  dialog_.SendMessage(WM_CLOSE, 0, 0);
  EXPECT_TRUE(dialog_.HasEnded());
  EXPECT_TRUE(DialogDriver::WaitFor([&] { return dialog_.serialPort.GetComState() == 0; }));
}

}  // namespace
