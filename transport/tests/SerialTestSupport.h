// SPDX-License-Identifier: MIT
#pragma once
// What the serial transport's tests share: an owner window that records the
// notifications (taking each received byte as the dialog does), a recorder
// of error boxes, and a port on a pty pair reached as COM3 through a driver
// that can also fail chosen operations.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/comm/LastError.h"
#include "platform/comm/testing/FaultInjectingDriver.h"
#include "posix/testing/PtyPair.h"
#include "platform/core/MessageBox.h"
#include "platform/testing/EventLoop.h"
#include "transport/SerialPort.h"

namespace serial_test {

struct Notification {
  UINT message;
  LPARAM lParam;
  unsigned int byte;  // for WM_SERIAL_RXCHAR: what GetRxBufData gave in the handler
};

class RecordingOwner : public CWnd {
 public:
  explicit RecordingOwner(CSerialPort& port) : port_(port) {}
  ~RecordingOwner() override { MarkUnreachable(); }

  std::vector<Notification> received;
  std::function<void()> onRxChar;  // runs inside the WM_SERIAL_RXCHAR handler

  std::vector<UINT> Messages() const {
    std::vector<UINT> messages;
    for (const Notification& n : received) messages.push_back(n.message);
    return messages;
  }
  std::string Bytes() const {
    std::string bytes;
    for (const Notification& n : received)
      if (n.message == WM_SERIAL_RXCHAR) bytes.push_back(static_cast<char>(n.byte));
    return bytes;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override {
    Notification n{message, lParam, 0};
    if (message == WM_SERIAL_RXCHAR) {
      n.byte = port_.GetRxBufData();
      if (onRxChar) onRxChar();
    }
    received.push_back(n);
    return 1;
  }

 private:
  CSerialPort& port_;
};

struct Box {
  std::string text;
  std::string caption;
  UINT type;
};

// Records every box shown while it lives; boxes are answered with OK. While
// a box is "up", DuringBox runs if set (say, a nested event loop as a real
// box runs one).
class BoxRecorder {
 public:
  BoxRecorder() {
    Boxes().clear();
    DuringBox() = nullptr;
    platform::SetMessageBoxPresenter(&Record);
  }
  ~BoxRecorder() {
    platform::SetMessageBoxPresenter(nullptr);
    DuringBox() = nullptr;
  }
  static std::vector<Box>& Boxes() {
    static std::vector<Box> boxes;
    return boxes;
  }
  static std::function<void()>& DuringBox() {
    static std::function<void()> action;
    return action;
  }

 private:
  static int Record(CWnd*, const CString& text, const char* caption, UINT type) {
    Boxes().push_back({static_cast<const char*>(text), caption ? caption : "", type});
    if (DuringBox()) DuringBox()();
    return IDOK;
  }
};

constexpr unsigned PORT = 3;

// A CSerialPort whose COM3 is a pty, with a recording owner.
class SerialFixture : public ::testing::Test {
 protected:
  SerialFixture() : installed(driver) { driver.Route("\\\\.\\COM3", pty.SlavePath()); }
  ~SerialFixture() override {
    port.ClosePort();
    testing_support::PumpUntil([&] { return port.GetComState() == 0; });
  }

  int Init(DWORD events, unsigned bufferSize = 512, unsigned long timeout = 1000) {
    return port.InitPort(&owner, PORT, 9600, 'N', 8, 1, events, bufferSize, timeout);
  }
  // Sets up and starts monitoring, and returns once the thread waits for
  // events: it purges the port as it starts, discarding earlier input.
  void StartOn(DWORD events, unsigned bufferSize = 512, unsigned long timeout = 1000) {
    ASSERT_EQ(Init(events, bufferSize, timeout), 1);
    StartAndAwaitFirstWait();
  }
  void StartAndAwaitFirstWait() {
    const int waits = driver.CountOf(platform::comm::CommOp::WaitCommEvent);
    ASSERT_EQ(port.StartMonitoring(), 1);
    ASSERT_TRUE(testing_support::PumpUntil(
        [&] { return driver.CountOf(platform::comm::CommOp::WaitCommEvent) > waits; }));
  }
  bool AwaitRxChars(std::size_t count) {
    return testing_support::PumpUntil([&] { return owner.Bytes().size() >= count; });
  }

  posix::testing::PtyPair pty;
  platform::comm::FaultInjectingDriver driver;
  platform::comm::ScopedCommDriver installed;
  BoxRecorder boxes;
  RecordingOwner owner{port};  // only keeps a reference to the port
  CSerialPort port;            // destroyed first: its thread ends before the rest goes
};

}  // namespace serial_test
