// SPDX-License-Identifier: MIT
// The monitoring thread: notifications and their order, the receive queue,
// the write hand-off, suspension, and ending the thread.

#include <algorithm>
#include <memory>
#include <thread>

#include "transport/tests/SerialTestSupport.h"

namespace {
using namespace serial_test;
using namespace std::chrono_literals;
using platform::comm::CommOp;

TEST_F(SerialFixture, EachPortEventAnnouncesTheMonitoredKindsThenEachByte) {
  struct Case {
    DWORD events;
    std::vector<UINT> expected;
  };
  const Case cases[] = {
      {EV_RXCHAR | EV_CTS, {WM_SERIAL_CTS, WM_SERIAL_RXCHAR, WM_SERIAL_RXCHAR, WM_SERIAL_RXCHAR}},
      {EV_RXCHAR, {WM_SERIAL_RXCHAR, WM_SERIAL_RXCHAR, WM_SERIAL_RXCHAR}},
  };
  for (const Case& c : cases) {
    owner.received.clear();
    StartOn(c.events);
    pty.Send("\xC8xy");
    ASSERT_TRUE(AwaitRxChars(3));
    EXPECT_EQ(owner.Messages(), c.expected);
    // Each byte was queued before its notification: the handler found it at the front.
    EXPECT_EQ(owner.Bytes(), "\xC8xy");
    const auto first = std::ranges::find(owner.received, WM_SERIAL_RXCHAR, &Notification::message);
    EXPECT_EQ(first->byte, 200u);  // 0xC8, not a sign-extended char
    for (const Notification& n : owner.received) EXPECT_EQ(n.lParam, static_cast<LPARAM>(PORT));
    EXPECT_EQ(port.GetRxBufData(), 0u);  // the third handler emptied the queue
    port.ClosePort();
    ASSERT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }));
  }
}

TEST_F(SerialFixture, WithoutRxCharInputStaysUnreadAndWritesDoNotDiscardIt) {
  StartOn(EV_CTS);
  pty.Send("abc");
  ASSERT_TRUE(testing_support::PumpUntil([&] { return pty.WaitingAtPort() == 3; }));
  testing_support::PumpFor(200ms);
  EXPECT_TRUE(owner.received.empty());

  port.WriteToPort("hi");
  EXPECT_EQ(pty.Receive(2), "hi");
  EXPECT_EQ(pty.WaitingAtPort(), 3);
}

TEST_F(SerialFixture, AHandlerThatWritesTwiceLosesNoneOfTheInputBehindIt) {
  // Six bytes wait when the first one's handler writes; a write that
  // discarded input would lose the other five.
  owner.onRxChar = [&] {
    if (!owner.received.empty()) return;
    port.WriteToPort("one");
    port.WriteToPort("two");
  };
  StartOn(EV_RXCHAR);
  pty.Send("123456");
  ASSERT_TRUE(AwaitRxChars(6));
  EXPECT_EQ(owner.Bytes(), "123456");
  EXPECT_EQ(pty.Receive(6), "onetwo");
}

TEST_F(SerialFixture, AStopInsideAHandlerHoldsBeforeTheNextByteAndWritesWaitForTheRestart) {
  owner.onRxChar = [&] {
    if (owner.received.empty()) port.StopMonitoring();
  };
  StartOn(EV_RXCHAR);
  pty.Send("123456");
  ASSERT_TRUE(AwaitRxChars(1));
  testing_support::PumpFor(200ms);
  EXPECT_EQ(owner.Bytes(), "1");

  port.WriteToPort("w1");
  port.WriteToPort("w2");
  EXPECT_EQ(pty.Receive(4, 200ms), "");

  port.RestartMonitoring();
  ASSERT_TRUE(AwaitRxChars(6));
  EXPECT_EQ(owner.Bytes(), "123456");
  EXPECT_EQ(pty.Receive(4), "w1w2");
}

TEST_F(SerialFixture, AWaitCompletingAtOnceWithNothingWaitingAnnouncesNothing) {
  driver.CompleteNextWaitAtOnce(EV_RXCHAR);
  StartOn(EV_RXCHAR);
  // The thread starts the next wait at once, without a notification.
  ASSERT_TRUE(testing_support::PumpUntil([&] { return driver.CountOf(CommOp::WaitCommEvent) >= 2; }));
  testing_support::PumpFor(100ms);
  EXPECT_TRUE(owner.received.empty());
  pty.Send("z");
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(owner.Messages(), std::vector<UINT>{WM_SERIAL_RXCHAR});
}

TEST_F(SerialFixture, EveryWriteFormSendsExactlyItsBytes) {
  StartOn(EV_RXCHAR);
  char text[] = "ok";
  char counted[] = {'a', '\0', 'b', '\0', 'c'};
  unsigned char binary[] = {0xFF, 0x00, 0x01};
  struct Case {
    std::function<void()> write;
    std::string expected;
  };
  const Case cases[] = {
      {[&] { port.WriteToPort(text); }, "ok"},
      {[&] { port.WriteToPort(static_cast<const char*>("go")); }, "go"},
      {[&] { port.WriteToPort(counted, 5); }, std::string("a\0b\0c", 5)},
      {[&] { port.WriteToPort(binary, 3); }, std::string("\xFF\x00\x01", 3)},
      {[&] { port.WriteToPort(static_cast<const char*>("xyz"), 2); }, "xy"},
  };
  for (const Case& c : cases) {
    c.write();
    EXPECT_EQ(pty.Receive(c.expected.size()), c.expected);
  }
  EXPECT_EQ(pty.Receive(1, 200ms), "");  // and nothing more: no NUL after a text
}

TEST_F(SerialFixture, AHandlerMayWriteTwiceWithoutDeadlock) {
  // The second write finds the first still waiting for its pass while the
  // thread waits for this very handler.
  owner.onRxChar = [&] {
    port.WriteToPort("one");
    port.WriteToPort("two");
  };
  StartOn(EV_RXCHAR);
  pty.Send("!");
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(pty.Receive(6), "onetwo");
}

TEST_F(SerialFixture, StopAndWriteRequestedTogetherEndTheThreadWithoutWriting) {
  StartOn(EV_RXCHAR);
  port.StopMonitoring();
  port.WriteToPort("AB");
  port.ClosePort();
  ASSERT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }));
  EXPECT_EQ(pty.Receive(2, 300ms), "");
  port.WriteToPort("CD");  // after the end: dropped, returns at once
}

TEST_F(SerialFixture, ASuspendedThreadHoldsInputUntilRestarted) {
  StartOn(EV_RXCHAR);
  port.StopMonitoring();
  pty.Send("s");
  testing_support::PumpFor(200ms);
  EXPECT_TRUE(owner.received.empty());
  port.RestartMonitoring();
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(owner.Bytes(), "s");
}

TEST_F(SerialFixture, CloseEndsTheThreadAndThePortCanBeSetUpAgain) {
  StartOn(EV_RXCHAR);
  port.ClosePort();
  ASSERT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }));

  StartOn(EV_RXCHAR);
  pty.Send("r");
  ASSERT_TRUE(AwaitRxChars(1));
  port.WriteToPort("w");
  EXPECT_EQ(pty.Receive(1), "w");
}

TEST_F(SerialFixture, SetUpAgainWhileANotificationIsWaitingDoesNotDeadlock) {
  StartOn(EV_RXCHAR);
  pty.Send("q");
  // Without serving events: once the byte is read, the thread waits for
  // this thread to handle its notification.
  for (int i = 0; i < 500 && pty.WaitingAtPort() > 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(pty.WaitingAtPort(), 0);
  EXPECT_EQ(Init(EV_RXCHAR), 1);  // ends that thread first, releasing its notification
  testing_support::PumpFor(100ms);
  EXPECT_TRUE(owner.received.empty());

  StartAndAwaitFirstWait();
  pty.Send("p");
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(owner.Bytes(), "p");
}

TEST_F(SerialFixture, DestroyingAMonitoredPortEndsItsThreadAndClosesThePort) {
  {
    struct {
      RecordingOwner owner{port};
      CSerialPort port;  // destroyed first, while its owner still lives
    } other;
    ASSERT_EQ(other.port.InitPort(&other.owner, PORT, 9600, 'N', 8, 1, EV_RXCHAR, 64, 100), 1);
    ASSERT_EQ(other.port.StartMonitoring(), 1);
    pty.Send("d");
  }
  // Closed: the port (exclusive while open) opens again.
  EXPECT_EQ(Init(EV_RXCHAR), 1);
}

TEST_F(SerialFixture, AnOwnerWindowGoneWhileMonitoringMissesItsNotificationsSafely) {
  auto gone = std::make_unique<RecordingOwner>(port);
  ASSERT_EQ(port.InitPort(gone.get(), PORT, 9600, 'N', 8, 1, EV_RXCHAR, 64, 100), 1);
  StartAndAwaitFirstWait();
  gone.reset();
  pty.Send("ab");
  // The thread goes on past the notifications nobody takes; the bytes stay queued.
  ASSERT_TRUE(testing_support::PumpUntil([&] { return pty.WaitingAtPort() == 0; }));
  testing_support::PumpFor(100ms);
  EXPECT_EQ(port.GetRxBufData(), static_cast<unsigned>('a'));
  EXPECT_EQ(port.GetRxBufData(), static_cast<unsigned>('b'));
}

}  // namespace
