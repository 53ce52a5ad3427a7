// SPDX-License-Identifier: MIT
// A line that goes away under a monitored port (a USB adapter pulled out,
// the far end of a pty closed): the monitoring thread notices it at once,
// shows one box saying so, and lets go of the port.

#include <atomic>
#include <thread>

#include "transport/tests/SerialTestSupport.h"

namespace {
using namespace serial_test;
using namespace std::chrono_literals;
using posix::testing::PtyPair;

// Bytes read before the line went are all announced first, one hand-off
// each; under a sanitizer on a busy machine that can take a while.
constexpr auto LONG_WAIT = 60s;

const std::string DISCONNECTED = "COM3 (/dev/ttyS2): the serial line was disconnected";

// What the line is doing when its far end goes away.
enum class Activity { Idle, Streaming, WriteUnderWay };

TEST_F(SerialFixture, ALineThatGoesAwayIsReportedOnceAndThePortReleased) {
  struct Case {
    const char* name;
    DWORD events;
    Activity activity;
  };
  const Case cases[] = {
      {"idle", EV_RXCHAR, Activity::Idle},
      {"idle, input not monitored", EV_CTS, Activity::Idle},
      {"bytes streaming in", EV_RXCHAR, Activity::Streaming},
      {"a write waiting for a device that stopped reading", EV_RXCHAR, Activity::WriteUnderWay},
  };
  const std::string pattern = "0123456789";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder::Boxes().clear();
    owner.received.clear();
    PtyPair line;
    ASSERT_TRUE(line.IsOpen());
    driver.Route("\\\\.\\COM3", line.SlavePath());
    // No write time-out: the write under way ends only because the line goes.
    StartOn(c.events, 512, 0);

    switch (c.activity) {
      case Activity::Idle:
        line.HangUp();
        break;
      case Activity::Streaming: {
        // The far end goes away in the middle of a stream, from the thread
        // that sends; the events are served meanwhile, so the stream flows.
        std::atomic<bool> hangUp = false;
        std::atomic<bool> gone = false;
        std::thread farEnd([&] {
          while (!hangUp) line.Send(pattern);
          line.HangUp();
          gone = true;
        });
        EXPECT_TRUE(testing_support::PumpUntil([&] { return owner.Bytes().size() >= 20; }, LONG_WAIT));
        hangUp = true;
        testing_support::PumpUntil([&] { return gone.load(); }, LONG_WAIT);
        farEnd.join();
        break;
      }
      case Activity::WriteUnderWay:
        line.FillPortOutput();
        port.WriteToPort("stuck");
        testing_support::PumpFor(50ms);
        line.HangUp();
        break;
    }

    ASSERT_TRUE(testing_support::PumpUntil([&] { return !BoxRecorder::Boxes().empty(); }, LONG_WAIT));
    ASSERT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }, LONG_WAIT));
    EXPECT_EQ(line.DescriptorsOnSlave(), 0);  // the device is free to come back
    // Neither a write nor a close afterwards adds anything.
    port.WriteToPort("late");
    port.ClosePort();
    testing_support::PumpFor(200ms);
    ASSERT_EQ(BoxRecorder::Boxes().size(), 1u);
    EXPECT_EQ(BoxRecorder::Boxes()[0].text, DISCONNECTED);
    EXPECT_EQ(BoxRecorder::Boxes()[0].caption, "Application Error");
    EXPECT_EQ(BoxRecorder::Boxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));

    // Every byte announced is one the far end sent, in order.
    const std::string bytes = owner.Bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], pattern[i % pattern.size()]) << i;
  }

  // The same object serves the next line that comes.
  driver.Route("\\\\.\\COM3", pty.SlavePath());
  owner.received.clear();
  StartOn(EV_RXCHAR);
  pty.Send("r");
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(owner.Bytes(), "r");
}

}  // namespace
