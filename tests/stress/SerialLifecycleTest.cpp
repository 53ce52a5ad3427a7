// SPDX-License-Identifier: MIT
// The real main dialog on a serial line that goes wrong under it, on a pty:
// the line hung up (the far end's master closed) while bytes stream into
// the port, and a device that stops reading while the operator queries and
// submits. The GUI thread must go on, the port must be let go (at once when
// the line is gone, at Close otherwise), and no descriptor may stay open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"
#include "posix/testing/PtyPair.h"
#include "platform/testing/EventLoop.h"
#include "protocol/Frame.h"
#include "tests/stress/StressBounds.h"

namespace {

using namespace std::chrono_literals;
using posix::testing::PtyPair;
using stress_test::OpenDescriptorCount;
using stress_test::HideWindow;
using stress_test::Scaled;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using dialog::driver::DialogDriver;

// A search reply announcing 198.18.0.`last`: the dialog adds a line for it
// and sends nothing back, so the stream only flows one way.
std::string SearchReply(unsigned last) {
  const std::uint8_t address[4] = {198, 18, 0, static_cast<std::uint8_t>(last)};
  const std::vector<std::uint8_t> frame = protocol::BuildCommandFrame(protocol::CMD_SEARCH, address, 4);
  return std::string(frame.begin(), frame.end());
}

// Streams chunks of noise and search replies into the port from the far
// end on its own thread, and hangs the line up (destroys the pty, closing
// the master) right behind the last chunk, with bytes still on their way.
// A short pause after each chunk lets the port read while the stream goes on.
// A write to the master waits while the line is full, and the port reads
// only while the GUI thread hands its bytes on, so the guard pumps events
// while it waits for the thread at the end, a failed assertion included.
class StreamThenHangUp {
 public:
  StreamThenHangUp(std::unique_ptr<PtyPair> pty, int chunks)
      : pty_(std::move(pty)), thread_([this, chunks](std::stop_token stop) { Run(stop, chunks); }) {}
  ~StreamThenHangUp() {
    thread_.request_stop();
    PumpUntil([&] { return finished_.load(); }, 30s);
  }

  bool Finished() const { return finished_; }

 private:
  void Run(const std::stop_token& stop, int chunks) {
    for (int i = 0; i < chunks && !stop.stop_requested(); ++i) {
      pty_->Send(std::string(200 + i % 50, static_cast<char>('a' + i % 26)) + SearchReply(1 + i % 200));
      std::this_thread::sleep_for(2ms);
    }
    pty_.reset();
    finished_ = true;
  }

  std::unique_ptr<PtyPair> pty_;
  std::atomic<bool> finished_{false};
  std::jthread thread_;  // last: starts once the rest exists, and is joined first
};

class SerialLineLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallMessageBoxPresenter();  // the transport's boxes reach the driver too
    ASSERT_TRUE(dialog.Create());
    HideWindow(dialog);
    driver = std::make_unique<DialogDriver>(dialog);
    // A first Connect and Close opens what the process keeps for later ones,
    // so that the descriptors counted from here on are the line's own.
    PtyPair first;
    ConnectTo(first.SlavePath());
    CloseAndExpectReleased();
    PumpFor(20ms);
  }
  void TearDown() override {
    driver.reset();
    dialog.DestroyWindow();
  }

  void ConnectTo(const std::string& path) {
    driver->TypeDeviceAddress(path);
    driver->Click(IDC_CONNECT);
    ASSERT_TRUE(driver->Boxes().empty()) << ::testing::PrintToString(driver->BoxTexts());
    ASSERT_EQ(dialog.serialPort.GetComState(), 1);
  }

  // Close, and wait (bounded) until the monitoring thread has let go of the port.
  void CloseAndExpectReleased() {
    driver->Click(IDC_CLOSE_CONNECTION);
    EXPECT_EQ(driver->ConnectionButtons(), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(DialogDriver::WaitFor([&] { return dialog.serialPort.GetComState() == 0; }, 15s));
  }

  // The port's thread clears the line as it starts; what the test does to
  // the line waits until then. A reply is sent again until it is shown.
  bool AwaitPortReading(PtyPair& pty) {
    for (int i = 0; i < 100; ++i) {
      pty.Send(SearchReply(250));
      if (PumpUntil([&] { return !driver->DeviceLines().empty(); }, 100ms)) return true;
    }
    return false;
  }

  std::size_t BoxesStartingWith(const std::string& start) const {
    std::size_t count = 0;
    for (const std::string& text : driver->BoxTexts()) count += text.rfind(start, 0) == 0;
    return count;
  }

  CChronelDlg dialog;
  std::unique_ptr<DialogDriver> driver;
};

TEST_F(SerialLineLifecycle, LineHungUpWhileBytesStreamInThenCloseLetsGo) {
  // Every byte is handed to the GUI thread one by one; the sanitizers make
  // each hand-off several times dearer.
  const int chunks = Scaled(60, 20);
  const int descriptorsBefore = OpenDescriptorCount();
  auto pty = std::make_unique<PtyPair>();
  ASSERT_TRUE(pty->IsOpen());
  ConnectTo(pty->SlavePath());
  ASSERT_TRUE(AwaitPortReading(*pty));
  {
    StreamThenHangUp stream(std::move(pty), chunks);
    ASSERT_TRUE(PumpUntil([&] { return stream.Finished(); }, 60s));
  }
  // The line is seen gone at once: the port is let go before any Close, and
  // the operator is told in one box; a Query then goes nowhere.
  EXPECT_TRUE(DialogDriver::WaitFor([&] { return dialog.serialPort.GetComState() == 0; }, 15s));
  driver->Click(IDC_QUERY);
  PumpFor(300ms);
  ASSERT_EQ(driver->Boxes().size(), 1u) << ::testing::PrintToString(driver->BoxTexts());
  EXPECT_NE(driver->BoxTexts()[0].find(": the serial line was disconnected"), std::string::npos)
      << driver->BoxTexts()[0];
  CloseAndExpectReleased();
  PumpFor(20ms);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

TEST_F(SerialLineLifecycle, DeviceThatStopsReadingNeitherHangsTheWindowNorKeepsThePort) {
  const int descriptorsBefore = OpenDescriptorCount();
  {
    PtyPair pty;
    ASSERT_TRUE(pty.IsOpen());
    ConnectTo(pty.SlavePath());
    ASSERT_TRUE(AwaitPortReading(pty));
    // Nobody reads the far end: the line's output fills and stays full.
    ASSERT_GT(pty.FillPortOutput(), 0u);

    // Each operator action queues its frames and returns; the write that
    // cannot go out within the line's time-out is reported in a box.
    const std::string writeFailed = "WARNING:  WriteFile() Failed";
    driver->Click(IDC_QUERY);
    ASSERT_TRUE(DialogDriver::WaitFor([&] { return BoxesStartingWith(writeFailed) >= 1; }, 20s))
        << ::testing::PrintToString(driver->BoxTexts());

    driver->SetAddressField(AddressControl::Mask, "255.255.255.0");
    driver->Click(IDC_SUBMIT_MASK);
    ASSERT_TRUE(DialogDriver::WaitFor([&] { return BoxesStartingWith(writeFailed) >= 2; }, 20s))
        << ::testing::PrintToString(driver->BoxTexts());

    driver->SetYesNoAnswer(IDYES);
    driver->Click(IDC_FACTORY_RESET);
    driver->Click(IDC_QUERY);  // and more behind it, while the reset still waits
    // Close while writes may still be waiting for room on the line.
    CloseAndExpectReleased();
  }
  PumpFor(20ms);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

}  // namespace
