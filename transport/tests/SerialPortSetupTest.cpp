// SPDX-License-Identifier: MIT
// Opening and setting up a port: what is applied, and what a failing step shows.

#include <algorithm>

#include <sys/resource.h>
#include <termios.h>

#include "transport/tests/SerialTestSupport.h"

namespace {
using namespace serial_test;
using platform::comm::CommOp;

TEST_F(SerialFixture, APortWithNoDeviceGivesZeroAndNoBox) {
  EXPECT_EQ(port.InitPort(&owner, 254, 9600, 'N', 8, 1, EV_RXCHAR, 512, 50), 0);
  EXPECT_TRUE(BoxRecorder::Boxes().empty());
  EXPECT_EQ(port.GetComState(), 0);
  EXPECT_EQ(port.StartMonitoring(), 0);  // nothing to monitor
  port.WriteToPort("lost");              // no port: dropped, returns at once
}

TEST_F(SerialFixture, SetUpAppliesPathSettingsTimeoutsAndRts) {
  ASSERT_EQ(port.InitPort(&owner, 3, 9600, 'N', 8, 1, EV_RXCHAR, 512, 50), 1);
  EXPECT_EQ(driver.OpenedPath(), "\\\\.\\COM3");
  EXPECT_EQ(driver.SettingsText(), "baud=9600 parity=N data=8 stop=1");
  const COMMTIMEOUTS t = driver.AppliedTimeouts();
  for (DWORD field : {t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                      t.WriteTotalTimeoutConstant}) {
    EXPECT_EQ(field, 50u);
  }
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);  // the time-out bounds a whole write, not each byte
  const DCB applied = driver.AppliedState();
  EXPECT_EQ(applied.fRtsControl, RTS_CONTROL_ENABLE);
  EXPECT_EQ(applied.BaudRate, 9600u);
  EXPECT_EQ(applied.Parity, NOPARITY);
  EXPECT_EQ(applied.ByteSize, 8);
  EXPECT_EQ(applied.StopBits, ONESTOPBIT);
  EXPECT_EQ(port.GetDCB().BaudRate, 9600u);
  EXPECT_EQ(port.GetCommEvents(), EV_RXCHAR);
  EXPECT_EQ(port.GetWriteBufferSize(), 512u);
  EXPECT_EQ(port.GetComState(), 1);
  EXPECT_TRUE(BoxRecorder::Boxes().empty());
}

TEST_F(SerialFixture, AFailingStepShowsOneBoxSkipsTheRestAndFailsTheSetUp) {
  struct Case {
    CommOp failing;
    const char* text;
    std::vector<CommOp> skipped;
  };
  const Case cases[] = {
      {CommOp::SetCommTimeouts, "SetCommTimeouts()", {CommOp::SetCommMask, CommOp::GetCommState, CommOp::SetCommState}},
      {CommOp::SetCommMask, "SetCommMask()", {CommOp::GetCommState, CommOp::BuildCommDCB, CommOp::SetCommState}},
      {CommOp::GetCommState, "GetCommState()", {CommOp::BuildCommDCB, CommOp::SetCommState}},
      {CommOp::BuildCommDCB, "BuildCommDCB()", {CommOp::SetCommState}},
      {CommOp::SetCommState, "SetCommState()", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoxRecorder::Boxes().clear();
    const std::size_t before = driver.Calls().size();
    driver.FailNext(c.failing, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Init(EV_RXCHAR), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);  // why, for the caller's message

    ASSERT_EQ(BoxRecorder::Boxes().size(), 1u);
    const Box& box = BoxRecorder::Boxes()[0];
    EXPECT_EQ(box.text, std::string("WARNING:  ") + c.text +
                            " Failed with the following error: \nThe parameter is incorrect.\nPort: 3\n");
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.type, MB_ICONERROR | MB_OK);

    std::vector<CommOp> calls = driver.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    for (CommOp skipped : c.skipped) EXPECT_EQ(std::ranges::count(calls, skipped), 0);
    EXPECT_EQ(port.GetComState(), 0);  // a line not set up as asked is closed again
    EXPECT_EQ(port.StartMonitoring(), 0);
  }
}

TEST_F(SerialFixture, ASpeedTheLineCannotTakeFailsTheSetUpAndLeavesTheLineAsItWas) {
  const termios initial = pty.LineSettings();
  const speed_t before = cfgetospeed(&initial);
  for (unsigned baud : {1234u, 14400u, 56000u, 128000u, 256000u}) {
    SCOPED_TRACE(baud);
    BoxRecorder::Boxes().clear();
    EXPECT_EQ(port.InitPort(&owner, PORT, baud, 'N', 8, 1, EV_RXCHAR, 512, 1000), 0);
    EXPECT_EQ(port.GetComState(), 0);
    ASSERT_EQ(BoxRecorder::Boxes().size(), 1u);
    EXPECT_EQ(BoxRecorder::Boxes()[0].text.rfind("WARNING:  SetCommState() Failed", 0), 0u);
    const termios after = pty.LineSettings();
    EXPECT_EQ(cfgetospeed(&after), before);
  }
}

TEST_F(SerialFixture, TheLineCarriesOnlyWhatTheSetUpAsksAndGetsItsSettingsBackAtClose) {
  // Another program left the line cooked, echoing, and with every kind of
  // flow control on.
  termios left = pty.LineSettings();
  left.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
  left.c_oflag |= OPOST | ONLCR;
  left.c_lflag |= ICANON | ECHO | ISIG;
  left.c_cflag |= CRTSCTS;
  pty.SetLineSettings(left);
  left = pty.LineSettings();  // as the line keeps them

  StartOn(EV_RXCHAR);
  const termios open = pty.LineSettings();
  EXPECT_EQ(open.c_iflag, 0u);
  EXPECT_EQ(open.c_oflag, 0u);
  EXPECT_EQ(open.c_lflag, 0u);
  EXPECT_EQ(open.c_cflag & CRTSCTS, 0u);
  pty.Send("\r\x11");  // CR and XON pass as bytes
  ASSERT_TRUE(AwaitRxChars(2));
  EXPECT_EQ(owner.Bytes(), "\r\x11");

  port.ClosePort();
  ASSERT_TRUE(testing_support::PumpUntil([&] { return port.GetComState() == 0; }));
  const termios back = pty.LineSettings();
  EXPECT_EQ(back.c_iflag, left.c_iflag);
  EXPECT_EQ(back.c_oflag, left.c_oflag);
  EXPECT_EQ(back.c_lflag, left.c_lflag);
  EXPECT_EQ(back.c_cflag, left.c_cflag);
}

TEST_F(SerialFixture, EventsThatCannotBeCreatedFailTheSetUpInsteadOfLeavingAThreadThatSpins) {
  // The same steps once with descriptors to spare, so that nothing the
  // steps use for the first time (the sanitizers' checks among them) needs
  // a descriptor below.
  {
    CSerialPort warmUp;
    ASSERT_EQ(warmUp.InitPort(&owner, PORT, 9600, 'N', 8, 1, EV_RXCHAR, 512, 1000), 1);
    EXPECT_EQ(warmUp.InitPort(&owner, 254, 9600, 'N', 8, 1, EV_RXCHAR, 512, 1000), 0);
  }
  // No descriptor can be had while the events are created; the limit goes
  // back up just before the port opens, so only the events fail.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const auto restore = [&] { setrlimit(RLIMIT_NOFILE, &saved); };
  driver.BeforeOpen(restore);
  rlimit none = saved;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const int result = port.InitPort(&owner, PORT, 9600, 'N', 8, 1, EV_RXCHAR, 512, 1000);
  restore();
  driver.BeforeOpen(nullptr);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(port.GetComState(), 0);
  EXPECT_EQ(port.StartMonitoring(), 0);
  // With descriptors again, the port works.
  StartOn(EV_RXCHAR);
  pty.Send("e");
  ASSERT_TRUE(AwaitRxChars(1));
}

TEST_F(SerialFixture, OutOfOrderCallsAreHarmless) {
  EXPECT_EQ(port.GetRxBufData(), 0u);  // nothing received yet
  port.WriteToPort("before any set-up");
  EXPECT_EQ(port.StopMonitoring(), 1);
  EXPECT_EQ(port.RestartMonitoring(), 1);
  EXPECT_EQ(port.StartMonitoring(), 0);
  port.ClosePort();

  StartOn(EV_RXCHAR);
  EXPECT_EQ(port.StartMonitoring(), 0);  // one thread per port
  pty.Send("k");
  ASSERT_TRUE(AwaitRxChars(1));
  EXPECT_EQ(port.GetRxBufData(), 0u);  // the handler took the byte: empty gives 0
}

TEST_F(SerialFixture, AMessageLongerThanTheWriteBufferIsDroppedWhole) {
  StartOn(EV_RXCHAR, 4);
  port.WriteToPort("12345");  // one byte too many
  port.WriteToPort("1234");   // fits exactly: the text's NUL is not needed
  EXPECT_EQ(pty.Receive(5, std::chrono::milliseconds(500)), "1234");
}

}  // namespace
