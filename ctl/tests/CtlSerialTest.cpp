// SPDX-License-Identifier: MIT
// chronelctl over a serial line: the simulator plays one device on a pty,
// and show, set --verify and reset talk to it with --serial.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "ctl/testing/CtlRunner.h"
#include "posix/testing/PtyPair.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"

namespace {

using ctltest::RunCtl;

// The three commands run in order against one simulated device, and each relies on the state the
// last one left: it starts in dhcp, `set --static` moves it to static, and only a working reset
// makes the final show read dhcp again.
TEST(CtlSerialTest, ShowSetAndResetOverAPty) {
  lab::Simulator simulator;
  ASSERT_TRUE(simulator.Start({"--pty", "--device", "ip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E"}))
      << simulator.Error();
  // The simulator's first output line is used as the pty's path, so it has to be read before any
  // command can name the line.
  const std::string line = simulator.FirstLine();

  const auto show = RunCtl({"show", "--serial", line + ":115200", "--format", "json"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  const auto settings = show.Json()[0];
  EXPECT_EQ(settings["device"], line);
  EXPECT_EQ(settings["mode"], "dhcp");
  EXPECT_EQ(settings["ip"], "198.18.0.10");
  EXPECT_EQ(settings["mac"], "00:1A:2B:3C:4D:5E");

  // The whole CSV is compared, so row order counts: mode comes before gateway although `--gateway`
  // is given first. The empty last column is the error field.
  const auto set = RunCtl({"set", "--serial", line, "--gateway", "198.18.0.254", "--static", "--verify", "--format", "csv"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out,
            "device,field,value,acknowledgement,verified,error\n" + line + ",mode,static,success,holds,\n" + line +
                ",gateway,198.18.0.254,success,holds,\n");

  const auto reset = RunCtl({"reset", "--serial", line, "--yes", "--format", "csv"});
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(RunCtl({"show", "--serial", line, "--format", "json"}).Json()[0]["mode"], "dhcp");
}

TEST(CtlSerialTest, PathsThatAreNoSerialLineAreRefused) {
  struct Case {
    const char* target;
    int exitCode;
    const char* says;
  };
  // Status 2 means the name itself is refused, 3 that a well-formed name turned out to be no
  // usable port. `/dev/../etc/passwd` starts with `/dev/` and still gets 2, so a bare prefix check
  // would not pass. `/dev/null:9600` gets 3, as the speed suffix does not count as part of the
  // path.
  const Case cases[] = {
      {"/etc/passwd", 2, "is not COMn or a /dev/ path"},
      {"/dev/../etc/passwd", 2, "is not COMn or a /dev/ path"},
      {"/dev/null", 3, "/dev/null: not a serial port"},
      {"/dev/tty", 3, "/dev/tty: not a serial port"},
      {"/dev/stdin", 3, "/dev/stdin: not a serial port"},
      {"/dev/chronel-no-such-line", 3, "no such port"},
      {"/dev/null:9600", 3, "not a serial port"},
  };
  for (const Case& c : cases) {
    const auto result = RunCtl({"show", "--serial", c.target});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.target << ": " << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr(c.says)) << c.target;
  }
  EXPECT_EQ(RunCtl({"show", "198.18.0.10", "--serial", "COM1"}).exitCode, 2);  // a line or devices, not both
}

TEST(CtlSerialTest, ALineThatGoesAwayEndsTheCommandAtOnceWithStatusThree) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // --serial LINE comes after these
    bool streaming;                      // bytes that are no reply pour in until the line goes
  };
  const Case cases[] = {
      {"show, idle line", {"show", "--format", "json"}, false},
      {"show, bytes streaming in", {"show", "--format", "json"}, true},
      {"set --verify, idle line", {"set", "--gateway", "198.18.0.254", "--verify", "--format", "json"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    posix::testing::PtyPair line;
    ASSERT_TRUE(line.IsOpen());
    std::vector<std::string> arguments = c.arguments;
    // Replies would be waited for far longer than the test runs: only the line's end can end it.
    for (const char* more : {"--serial", line.SlavePath().c_str(), "--timeout", "20000", "--retries", "0"}) {
      arguments.push_back(more);
    }
    // RunCtl blocks until the child exits, so it runs on a second thread while this one plays the
    // device. The future is declared after `line` and `arguments`, which the lambda holds by
    // reference; should the assertion below return early, its destructor waits for the command
    // before those two are destroyed.
    auto run = std::async(std::launch::async, [&] { return RunCtl(arguments); });
    // Waiting for a first byte proves the command has opened the line and is sending. Hanging up
    // sooner could test a failed open instead of a lost line.
    ASSERT_FALSE(line.Receive(1, std::chrono::seconds(10)).empty());  // the first frame is out
    if (c.streaming) {
      for (int i = 0; i < 200; ++i) line.Send("0123456789");
    }
    line.HangUp();
    const auto result = run.get();
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr(" (" + line.SlavePath() + "): the serial line was disconnected\n"));
    EXPECT_FALSE(result.Json().is_discarded()) << result.out;
  }
}

// A device that gives an address mode no device should hold is shown with
// the value it gave, not as silent.
TEST(CtlSerialTest, AnUnknownAddressModeIsShownAsGiven) {
  posix::testing::PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  auto run = std::async(std::launch::async, [&] {
    return RunCtl({"show", "--serial", line.SlavePath(), "--timeout", "5000", "--retries", "0", "--format", "json"});
  });
  // A query without payload gives the length of one request, so each Receive below can take
  // exactly one query off the line.
  const std::size_t queryLength = protocol::BuildCommandFrame(protocol::CMD_QUERY_IP_MODE).size();
  // Replies are handed out by position, so this order must match the order in which show asks: the
  // first answers the mode query with 2, the second the address query with 198.18.0.10.
  const std::vector<std::uint8_t> payloads[] = {{2}, {198, 18, 0, 10}, {255, 255, 255, 0}, {198, 18, 0, 1}, {2, 0, 0, 0, 0, 1}};
  for (const auto& payload : payloads) {
    const std::string query = line.Receive(queryLength, std::chrono::seconds(10));
    ASSERT_EQ(query.size(), queryLength);
    // The second byte of the query goes back as the reply's command, so each payload answers
    // whatever was just asked.
    const auto reply = protocol::BuildCommandFrame(static_cast<std::uint8_t>(query[1]), payload.data(), static_cast<int>(payload.size()));
    line.Send(reply.data(), reply.size());
  }
  const auto result = run.get();
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const auto row = result.Json()[0];
  EXPECT_EQ(row["status"], "unknown value") << result.out;
  EXPECT_EQ(row["mode"], "2");
  EXPECT_EQ(row["ip"], "198.18.0.10");
  EXPECT_EQ(row["error"], "unknown address mode 2");
}

}  // namespace
