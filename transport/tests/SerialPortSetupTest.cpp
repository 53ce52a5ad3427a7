// SPDX-License-Identifier: MIT
// Opening and setting up a port: what is applied, and what a failing step shows.

#include <algorithm>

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
                      t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant}) {
    EXPECT_EQ(field, 50u);
  }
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

TEST_F(SerialFixture, AFailingStepShowsOneBoxSkipsTheRestAndStillGivesOne) {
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
    EXPECT_EQ(Init(EV_RXCHAR), 1);

    ASSERT_EQ(BoxRecorder::Boxes().size(), 1u);
    const Box& box = BoxRecorder::Boxes()[0];
    EXPECT_EQ(box.text, std::string("WARNING:  ") + c.text +
                            " Failed with the following error: \nThe parameter is incorrect.\nPort: 3\n");
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.type, MB_ICONERROR | MB_OK);

    std::vector<CommOp> calls = driver.Calls();
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(before));
    for (CommOp skipped : c.skipped) EXPECT_EQ(std::ranges::count(calls, skipped), 0);
    EXPECT_EQ(calls.back(), CommOp::PurgeComm);  // the purge still happens
    EXPECT_EQ(port.GetComState(), 1);            // the port stays open
  }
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
