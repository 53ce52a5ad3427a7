// SPDX-License-Identifier: MIT
// The one serial-line open, on pty pairs: what it refuses, the speeds it
// sets, the line held for one opener at a time, and the line's settings
// given back at close.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <termios.h>

#include "platform/comm/testing/PtyPair.h"
#include "posix/LineSpeed.h"
#include "posix/SerialLine.h"

namespace {
using platform::comm::testing::PtyPair;
using posix::SerialLine;
using posix::SerialLineProblem;

// Exercises SerialLine against a pseudo-terminal whose settings are observed from outside the
// object under test. Each test builds its own pair, and the pair's separate slave descriptor shows
// what an open, a refusal or a close did to the line. Because that descriptor stays open
// throughout, the settings can still be read after the SerialLine has closed.
speed_t SpeedOf(const PtyPair& pty) {
  const termios settings = pty.LineSettings();
  return cfgetospeed(&settings);
}

TEST(SerialLine, RefusesWhatIsNoLineAndSpeedsNoLineTakes) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  // Taken before the first open, so the final check can show that none of the refused opens
  // changed the speed.
  const speed_t before = SpeedOf(pty);
  struct Case {
    std::string path;
    std::optional<unsigned> baud;
    SerialLineProblem problem;
    const char* told;
  };
  const Case cases[] = {
      {"", std::nullopt, SerialLineProblem::NoSuchPort, "no such port"},
      {"/dev/chronel-no-such-line", 9600, SerialLineProblem::NoSuchPort, "no such port"},
      {"/dev/null", std::nullopt, SerialLineProblem::NotSerialPort, "not a serial port"},
      {"/dev/tty", 9600, SerialLineProblem::NotSerialPort, "not a serial port"},
      {"/dev/ptmx", std::nullopt, SerialLineProblem::NotSerialPort, "not a serial port"},
      {pty.SlavePath(), 0, SerialLineProblem::NoSuchSpeed, "no serial line runs at this speed"},
      {pty.SlavePath(), 1234, SerialLineProblem::NoSuchSpeed, "no serial line runs at this speed"},
      {pty.SlavePath(), 4000001, SerialLineProblem::NoSuchSpeed, "no serial line runs at this speed"},
      {"/dev/null", 1234, SerialLineProblem::NoSuchSpeed, "no serial line runs at this speed"},  // the speed first
  };
  for (const Case& c : cases) {
    // A fresh object for each row, so no state from an earlier refusal carries over.
    SerialLine line;
    const SerialLineProblem problem = line.Open(c.path, c.baud);
    EXPECT_EQ(problem, c.problem) << c.path << ":" << c.baud.value_or(0);
    EXPECT_EQ(line.FailureText(problem), c.told) << c.path;
    EXPECT_FALSE(line.IsOpen()) << c.path;
  }
  EXPECT_EQ(SpeedOf(pty), before);  // the refused speeds never reached the line
}

TEST(SerialLine, OpensRawAtTheSpeedAskedOrTheLinesOwn) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  termios given = pty.LineSettings();
  // 2400 baud with two stop bits differs from every row that asks for a speed, so settings left
  // alone can be told from settings applied.
  cfsetispeed(&given, B2400);
  cfsetospeed(&given, B2400);
  given.c_cflag |= CSTOPB;
  pty.SetLineSettings(given);
  struct Case {
    std::optional<unsigned> baud;
    speed_t speed;
    tcflag_t stopBits;
  };
  const Case cases[] = {
      {50, B50, 0},  {9600, B9600, 0}, {115200, B115200, 0}, {4000000, B4000000, 0},
      {std::nullopt, B2400, CSTOPB},  // no speed asked: the line keeps its speed and framing
  };
  for (const Case& c : cases) {
    // Destroyed at the end of each pass, which restores 2400 baud and two stop bits. The last row
    // depends on this: without the restore it would find 4000000 baud from the row before.
    SerialLine line;
    ASSERT_EQ(line.Open(pty.SlavePath(), c.baud), SerialLineProblem::None) << c.baud.value_or(0);
    EXPECT_EQ(line.DevicePath(), pty.SlavePath());
    const termios open = pty.LineSettings();
    EXPECT_EQ(cfgetospeed(&open), c.speed) << c.baud.value_or(0);
    EXPECT_EQ(cfgetispeed(&open), c.speed) << c.baud.value_or(0);
    EXPECT_EQ(open.c_cflag & CSTOPB, c.stopBits) << c.baud.value_or(0);
    // Holds for the row without a speed too, because the pair's constructor already made the line
    // raw with 8 data bits and no parity.
    EXPECT_EQ(open.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // Maps the termios constant back to a plain number; the row without a speed expects the 2400
    // set above.
    EXPECT_EQ(posix::BaudOfLineSpeed(c.speed), c.baud.value_or(2400));
  }
}

TEST(SerialLine, ALineHeldIsInUseForASecondOpenerUntilItIsClosed) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  std::optional<SerialLine> first(std::in_place);
  ASSERT_EQ(first->Open(pty.SlavePath(), 115200), SerialLineProblem::None);
  // Moved to another owner, the line stays held.
  SerialLine holder = std::move(*first);
  // Destroys the moved-from object while the holder lives. If it still owned the descriptor, its
  // destructor would release the line and the second open would succeed.
  first.reset();
  SerialLine second;
  const SerialLineProblem refused = second.Open(pty.SlavePath(), 9600);
  EXPECT_EQ(refused, SerialLineProblem::InUse);
  EXPECT_EQ(second.FailureText(refused), "in use by another program");
  EXPECT_EQ(SpeedOf(pty), B115200);  // the holder's line is left alone

  holder.Close();
  // The same object that was refused now opens the line, so a failed open leaves it fit for
  // another try.
  EXPECT_EQ(second.Open(pty.SlavePath(), 9600), SerialLineProblem::None);
}

TEST(SerialLine, ClosingGivesTheLineBackAsItWasFound) {
  PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  termios cooked = pty.LineSettings();
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST | ONLCR;
  cfsetispeed(&cooked, B4800);
  cfsetospeed(&cooked, B4800);
  pty.SetLineSettings(cooked);
  // Read back, so the comparison at the end uses the settings the terminal driver really kept, not
  // the ones requested.
  cooked = pty.LineSettings();
  {
    SerialLine line;
    ASSERT_EQ(line.Open(pty.SlavePath(), 57600), SerialLineProblem::None);
    // Shows that the open did change the line; otherwise the comparisons after the close would
    // pass without any restoring.
    EXPECT_EQ(pty.LineSettings().c_lflag & (ICANON | ECHO), 0u);
  }
  const termios back = pty.LineSettings();
  EXPECT_EQ(back.c_iflag, cooked.c_iflag);
  EXPECT_EQ(back.c_oflag, cooked.c_oflag);
  EXPECT_EQ(back.c_cflag, cooked.c_cflag);
  EXPECT_EQ(back.c_lflag, cooked.c_lflag);
  EXPECT_EQ(cfgetospeed(&back), B4800);
}

}  // namespace
