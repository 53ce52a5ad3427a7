// SPDX-License-Identifier: MIT
// Writes that cannot go out: a device that stops reading, a failing write
// whose box runs a nested loop, and a time-out of 0. The owner's thread must
// never be held by the device, and the operator must be told.

#include "transport/tests/SerialTestSupport.h"

namespace {
using namespace serial_test;
using namespace std::chrono_literals;
using platform::comm::CommOp;

const std::string TIMED_OUT_WRITE =
    "WARNING:  WriteFile() Failed with the following error: \nThe semaphore timeout period has expired.\nPort: 3\n";

TEST_F(SerialFixture, ADeviceThatStopsReadingHoldsUpNeitherReadingNorTheOwner) {
  // A long time-out: the stalled write is still waiting throughout.
  StartOn(EV_RXCHAR, 512, 60000);
  pty.FillPortOutput();
  port.WriteToPort("query one");
  port.WriteToPort("query two");  // queued behind it; the owner does not wait
  pty.Send("r");                  // the device still talks
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(owner.Bytes(), "r");
  EXPECT_TRUE(BoxRecorder::Boxes().empty());
}

TEST_F(SerialFixture, AWriteThatCannotGoOutWithinTheTimeOutIsReported) {
  StartOn(EV_RXCHAR, 512, 200);
  pty.FillPortOutput();
  port.WriteToPort("query");
  ASSERT_TRUE(testing_support::PumpUntil([] { return !BoxRecorder::Boxes().empty(); }));
  EXPECT_EQ(BoxRecorder::Boxes()[0].text, TIMED_OUT_WRITE);
  EXPECT_EQ(BoxRecorder::Boxes()[0].caption, "Application Error");

  // Once the device reads again, writes go through.
  pty.Receive(1 << 20, 300ms);
  port.WriteToPort("again");
  EXPECT_EQ(pty.Receive(5), "again");
}

TEST_F(SerialFixture, WithATimeOutOfZeroAWriteWaitsButCloseStillEndsIt) {
  StartOn(EV_RXCHAR, 512, 0);
  pty.FillPortOutput();
  port.WriteToPort("never taken");
  testing_support::PumpFor(100ms);
  port.ClosePort();
  EXPECT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }));
}

TEST_F(SerialFixture, AFullQueueDropsTheMessageAndSaysSoWithoutFreezing) {
  StartOn(EV_RXCHAR, 8, 60000);
  pty.FillPortOutput();
  port.WriteToPort("12345678");  // taken by a write that waits for the device
  ASSERT_TRUE(testing_support::PumpUntil([&] { return driver.CountOf(CommOp::WriteFile) == 1; }));
  port.WriteToPort("abcdefgh");  // fills the queue
  port.WriteToPort("x");         // no room: dropped after a short wait
  ASSERT_EQ(BoxRecorder::Boxes().size(), 1u);
  EXPECT_EQ(BoxRecorder::Boxes()[0].text,
            "WARNING:  WriteToPort() Failed with the following error: \nThe semaphore timeout period has "
            "expired.\nPort: 3\n");
}

TEST_F(SerialFixture, AFailedWriteWhoseBoxRunsANestedLoopDoesNotDeadlock) {
  // Every byte's handler writes twice; the first write fails, and while its
  // box is up, events go on being served, as a real box's loop does.
  int handled = 0;
  owner.onRxChar = [&] {
    ++handled;
    port.WriteToPort(("a" + std::to_string(handled)).c_str());
    port.WriteToPort(("b" + std::to_string(handled)).c_str());
  };
  BoxRecorder::DuringBox() = [&] { testing_support::PumpUntil([&] { return handled >= 2; }, 300ms); };
  driver.FailNext(CommOp::WriteFile, ERROR_GEN_FAILURE);
  StartOn(EV_RXCHAR);
  pty.Send("123456");
  ASSERT_TRUE(AwaitRxChars(6));
  ASSERT_TRUE(testing_support::PumpUntil([] { return !BoxRecorder::Boxes().empty(); }));
  // The failed write took the messages queued with it; later ones go out.
  pty.Receive(64, 100ms);
  pty.Send("7");
  ASSERT_TRUE(AwaitRxChars(7));
  std::string sent;
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    sent += pty.Receive(4, 10ms);
    return sent.ends_with("a7b7");
  })) << sent;
}

}  // namespace
