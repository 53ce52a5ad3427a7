// SPDX-License-Identifier: MIT
// Ports over pty pairs: raw bytes both ways, the asynchronous port-event
// wait, settings, and the ways an open fails.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/comm/Comm.h"
#include "posix/testing/PtyPair.h"

namespace {
using posix::testing::PtyPair;

// Drives the port calls against the slave side of a pty pair, while the test plays the device on
// the other side through Send, Receive and HangUp. The fixture opens the port for overlapped use
// and ties one manual-reset event to the shared OVERLAPPED, so a completed wait can be seen on
// that event. ReadAll hides whether a read finishes at once or stays pending. The tests outside
// the fixture cover closing a port and parsing the settings text.
struct OpenPort : ::testing::Test {
  PtyPair pty;
  HANDLE port = INVALID_HANDLE_VALUE;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped{};

  void SetUp() override {
    ASSERT_TRUE(pty.IsOpen());
    port = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    overlapped.hEvent = event;
  }
  ~OpenPort() override {
    CloseHandle(port);
    CloseHandle(event);
  }

  std::string ReadAll(DWORD count) {
    std::string got(count, '\0');
    OVERLAPPED io{};
    DWORD done = 0;
    // A read that cannot finish at once reports ERROR_IO_PENDING, and the blocking result call
    // then fills in the count. Both the buffer and io must outlive the read, which is why this
    // waits here before returning.
    if (!ReadFile(port, got.data(), count, &done, &io)) {
      EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
      EXPECT_TRUE(GetOverlappedResult(port, &io, &done, TRUE));
    }
    // A read that timed out gives fewer bytes than asked for, so the text shrinks to what came and
    // a comparison fails on its length too.
    got.resize(done);
    return got;
  }
};

TEST_F(OpenPort, BytesPassUnchangedBothWays) {
  // The length is given because the text holds a zero byte, at which a plain C string would end. A
  // line in cooked mode could translate the CR and LF or take 0x03 as an interrupt.
  const std::string bytes("\r\n\x00\x03\xc8\xff", 6);
  OVERLAPPED io{};
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(port, bytes.data(), 6, &done, &io));
  EXPECT_EQ(done, 6u);
  EXPECT_EQ(pty.Receive(6), bytes);

  // Only the constant part of the read's total timeout is set: 2000 ms whatever the length.
  // Missing bytes then end the read instead of hanging the test.
  COMMTIMEOUTS timeouts{0, 0, 2000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  pty.Send(bytes);
  EXPECT_EQ(ReadAll(6), bytes);
}

TEST_F(OpenPort, PortEventWaitCompletesWhenInputArrivesOrAtOnceWhenWaiting) {
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  DWORD events = 0;
  // The call keeps the address of events and writes there on completion, so the variable has to
  // live until the event is set.
  ASSERT_FALSE(WaitCommEvent(port, &events, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  // A timeout of 0 only looks at the event: nothing has arrived yet, so it must still be unset.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  pty.Send("x");
  ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(events, EV_RXCHAR);

  // The byte is still unread: the next wait completes at once, its event set.
  events = 0;
  EXPECT_TRUE(WaitCommEvent(port, &events, &overlapped));
  EXPECT_EQ(events, EV_RXCHAR);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST_F(OpenPort, ChangingTheMaskEndsAPendingWaitWithNoEvent) {
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR));
  // The start value 99 shows that the ended wait really wrote 0, rather than leaving the variable
  // alone.
  DWORD events = 99;
  ASSERT_FALSE(WaitCommEvent(port, &events, &overlapped));
  ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_CTS));
  // Nothing is waited for here, so SetCommMask must have completed the pending wait by the time it
  // returned.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(events, 0u);

  // With an empty mask no event could ever end a wait, so the wait is refused outright instead of
  // staying pending.
  ASSERT_TRUE(SetCommMask(port, 0));
  EXPECT_FALSE(WaitCommEvent(port, &events, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(OpenPort, ModemEventsNeverFireOnAPtyAndInputIsNotAnEventWithoutRxChar) {
  ASSERT_TRUE(SetCommMask(port, EV_CTS | EV_DSR | EV_RING | EV_BREAK | EV_ERR));
  DWORD events = 0;
  ASSERT_FALSE(WaitCommEvent(port, &events, &overlapped));
  pty.Send("abc");
  // Proving that nothing fires takes a real delay, so this test always spends the full 300 ms
  // here.
  EXPECT_EQ(WaitForSingleObject(event, 300), WAIT_TIMEOUT);
  COMSTAT status{};
  // The three bytes did reach the input queue, so the silence above comes from the mask and not
  // from lost input.
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.cbInQue, 3u);
  // PURGE_RXCLEAR is the flag that discards unread input, taking the queue from 3 bytes to 0.
  ASSERT_TRUE(PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.cbInQue, 0u);
}

TEST_F(OpenPort, AHangUpEndsThePendingWaitAndEveryLaterOperationFails) {
  // Input monitored or not, the wait ends as a failure the moment the line goes.
  ASSERT_TRUE(SetCommMask(port, EV_CTS));
  DWORD events = 99;
  ASSERT_FALSE(WaitCommEvent(port, &events, &overlapped));
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  pty.HangUp();
  ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(events, 0u);
  DWORD done = 0;
  // The event is already set, so the result is asked for without waiting. The failure travels
  // through the OVERLAPPED, not through the events value, which is just 0.
  EXPECT_FALSE(GetOverlappedResult(port, &overlapped, &done, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

  char byte = 0;
  COMSTAT status{};
  OVERLAPPED io{};
  const std::pair<const char*, std::function<BOOL()>> operations[] = {
      {"WaitCommEvent", [&] { return WaitCommEvent(port, &events, &overlapped); }},
      {"ClearCommError", [&] { return ClearCommError(port, nullptr, &status); }},
      {"ReadFile", [&] { return ReadFile(port, &byte, 1, &done, &io); }},
      {"WriteFile", [&] { return WriteFile(port, "x", 1, &done, &io); }},
  };
  for (const auto& [name, operation] : operations) {
    // Cleared before each operation, so that the code checked below comes from that operation and
    // not from the one before it.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(operation()) << name;
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << name;
  }
}

TEST_F(OpenPort, SettingsWrittenAreReadBack) {
  DCB settings{};
  ASSERT_TRUE(GetCommState(port, &settings));
  ASSERT_TRUE(BuildCommDCBA("baud=9600 parity=E data=7 stop=2", &settings));
  ASSERT_TRUE(SetCommState(port, &settings));
  // A fresh, zeroed structure, so the values checked can only come from the port.
  DCB back{};
  ASSERT_TRUE(GetCommState(port, &back));
  // A pty keeps the speed and stop bits but always carries 8 bits without parity.
  EXPECT_EQ(back.BaudRate, 9600u);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);

  settings.BaudRate = 12345;  // no such line speed
  EXPECT_FALSE(SetCommState(port, &settings));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(OpenPort, APortHeldOpenCannotBeOpenedAgain) {
  // The fixture already holds this same path open, with share mode 0.
  HANDLE second = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_EQ(second, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(OpenPort, TheLineCarriesExactlyTheFlowControlAskedForWhateverItCarriedBefore) {
  // Another program left every kind of flow control on.
  termios left = pty.LineSettings();
  left.c_iflag |= IXON | IXOFF | IXANY;
  left.c_cflag |= CRTSCTS;
  pty.SetLineSettings(left);
  struct Case {
    const char* text;
    tcflag_t inputFlow;
    tcflag_t hardwareFlow;
  };
  const Case cases[] = {
      {"baud=9600 parity=N data=8 stop=1", 0, 0},
      {"baud=9600 parity=N data=8 stop=1 xon=on", IXON | IXOFF, 0},
      {"baud=9600 parity=N data=8 stop=1", 0, 0},  // XON/XOFF goes off again
      {"baud=9600 parity=N data=8 stop=1 octs=on", 0, CRTSCTS},
      {"baud=9600 parity=N data=8 stop=1 rts=hs", 0, CRTSCTS},
      {"baud=9600 parity=N data=8 stop=1", 0, 0},
  };
  // The order of the cases matters, as each starts from the line the previous one left. The first
  // must clear the foreign flags, and the last must clear the CRTSCTS that rts=hs set.
  for (const Case& c : cases) {
    DCB settings{};
    ASSERT_TRUE(GetCommState(port, &settings));
    ASSERT_TRUE(BuildCommDCBA(c.text, &settings));
    ASSERT_TRUE(SetCommState(port, &settings));
    const termios line = pty.LineSettings();
    // IXANY is in the mask but in no expected value, so even xon=on must leave it off.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), c.inputFlow) << c.text;
    EXPECT_EQ(line.c_cflag & CRTSCTS, c.hardwareFlow) << c.text;
  }
}

TEST(CommClose, APortGivesTheLineBackAsItFoundIt) {
  PtyPair pty;
  termios cooked = pty.LineSettings();
  cooked.c_lflag |= ICANON | ECHO;
  cooked.c_iflag |= ICRNL;
  pty.SetLineSettings(cooked);
  // Read back so that the comparison at the end uses what the pty really holds, not what was asked
  // of it.
  cooked = pty.LineSettings();
  HANDLE port = CreateFileA(pty.SlavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(pty.LineSettings().c_lflag & (ICANON | ECHO), 0u);  // raw while open
  ASSERT_TRUE(CloseHandle(port));
  const termios back = pty.LineSettings();
  EXPECT_EQ(back.c_lflag, cooked.c_lflag);
  EXPECT_EQ(back.c_iflag, cooked.c_iflag);
}



TEST(CommSettingsText, ParsesLineSettingsAndRefusesBadTextUnchanged) {
  struct Case {
    const char* text;
    bool ok;
    DWORD baud;
    BYTE parity;
    BYTE dataBits;
    BYTE stopBits;
  };
  // The fourth case names neither data nor stop bits and gets 8 and one. In "96OO" the last two
  // characters are letters, so a number followed by other characters must be refused, not read as
  // 96.
  const Case cases[] = {
      {"baud=9600 parity=N data=8 stop=1", true, 9600, NOPARITY, 8, ONESTOPBIT},
      {"baud=115200 parity=o data=7 stop=2", true, 115200, ODDPARITY, 7, TWOSTOPBITS},
      {"BAUD=300 PARITY=M DATA=5 STOP=1.5", true, 300, MARKPARITY, 5, ONE5STOPBITS},
      {"  baud=1200   parity=s ", true, 1200, SPACEPARITY, 8, ONESTOPBIT},
      {"baud=9600 parity=X data=8 stop=1", false, 0, 0, 0, 0},
      {"baud=9600 data=9", false, 0, 0, 0, 0},
      {"baud=0", false, 0, 0, 0, 0},
      {"baud=96OO", false, 0, 0, 0, 0},
      {"speed=9600", false, 0, 0, 0, 0},
      {"baud9600", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DCB settings{};
    // A marker that no case uses: a refused text must leave it at 4800, even where a valid
    // baud=9600 came before the bad part.
    settings.BaudRate = 4800;
    const BOOL ok = BuildCommDCBA(c.text, &settings);
    EXPECT_EQ(ok != FALSE, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(settings.BaudRate, c.baud) << c.text;
      EXPECT_EQ(settings.Parity, c.parity) << c.text;
      EXPECT_EQ(settings.ByteSize, c.dataBits) << c.text;
      EXPECT_EQ(settings.StopBits, c.stopBits) << c.text;
      // The structure started zeroed and no text mentions this flag, so the parser itself has to
      // set it.
      EXPECT_EQ(settings.fBinary, 1u) << c.text;
    } else {
      EXPECT_EQ(settings.BaudRate, 4800u) << c.text;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.text;
    }
  }
}

}  // namespace
