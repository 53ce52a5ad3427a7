// SPDX-License-Identifier: MIT
// chronelctl's answer to a command line it cannot run: status 2 and a message
// that names what is wrong, before anything is opened or sent. Each run is
// shut in a network namespace of its own, so a build that wrongly goes on to
// send reaches no network.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <termios.h>

#include <chrono>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "ctl/testing/CtlRunner.h"
#include "posix/testing/PtyPair.h"

namespace {

using ctltest::RunCtl;
using testing::HasSubstr;

struct UsageCase {
  std::vector<std::string> arguments;
  std::string says;
};

TEST(CtlUsageTest, ABadCommandLineIsNamedAndEndsWithStatusTwo) {
  const std::vector<UsageCase> cases = {
      {{}, "a command is required"},
      {{"--bogus"}, "--bogus"},  // an unknown option is named as such, not as a missing command
      {{"--trace"}, "a command is required"},
      {{"frobnicate"}, "frobnicate"},
      {{"search", "--bogus"}, "--bogus"},
      {{"show"}, "DEVICE"},
      {{"search", "--expect", "-1"}, "--expect"},  // not taken as the largest count there is
      {{"--port", "0", "show", "198.18.0.10"}, "--port"},
      {{"search", "--port", "0"}, "--port"},
      {{"set", "198.18.0.10", "--mask", "33"}, "--mask '33' is neither a dotted mask nor a prefix length"},
      // In a namespace of its own this machine has no interface by that name.
      {{"show", "198.18.0.10", "--from", "nosuch0"}, "--from 'nosuch0' is neither an address nor an interface"},
      // A typo gets the nearest command or option.
      {{"serch"}, "unknown command 'serch' (did you mean search?)"},
      {{"--timeout", "200", "shwo", "198.18.0.10"}, "did you mean show?"},
      {{"search", "--wiat", "3"}, "unknown option --wiat (did you mean --wait?)"},
      {{"--tiemout", "9", "show"}, "did you mean --timeout?"},
      {{"set", "198.18.0.10", "--gatway", "198.18.0.1"}, "did you mean --gateway?"},
      {{"help", "serch"}, "unknown command 'serch' (did you mean search?)"},
      {{"help", "search", "show"}, "show"},
  };
  for (const UsageCase& usage : cases) {
    const auto result = RunCtl(usage.arguments, ctltest::Isolated());
    const std::string shown = testing::PrintToString(usage.arguments);
    EXPECT_EQ(result.exitCode, 2) << shown;
    EXPECT_THAT(result.err, HasSubstr(usage.says)) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
}

// Values no device can take are refused before anything is opened or sent.
TEST(CtlUsageTest, AValueNoDeviceCanTakeIsRefusedWithItsReason) {
  const std::vector<UsageCase> cases = {
      {{"set", "198.18.0.10", "--mask", "255.0.255.0"}, "the mask 255.0.255.0 is not contiguous"},
      {{"set", "198.18.0.10", "--mask", "255.255.128.128"}, "the mask 255.255.128.128 is not contiguous"},
      {{"set", "198.18.0.10", "--mask", "0.255.255.0"}, "the mask 0.255.255.0 is not contiguous"},
      {{"set", "198.18.0.10", "--ip", "224.1.1.1"}, "224.1.1.1 is a multicast address"},
      {{"set", "198.18.0.10", "--ip", "255.255.255.255"}, "255.255.255.255 is the broadcast address"},
      {{"set", "198.18.0.10", "--ip", "127.0.0.1"}, "127.0.0.1 is a loopback address"},
      {{"set", "198.18.0.10", "--ip", "240.0.0.1"}, "240.0.0.1 is a reserved address"},
      {{"set", "198.18.0.10", "--ip", "0.0.0.0"}, "0.0.0.0 is no address"},
      {{"set", "198.18.0.10", "--ip", "198.18.0.0", "--mask", "255.255.255.0"}, "the address of the subnet 198.18.0.0/24"},
      {{"set", "198.18.0.10", "--ip", "198.18.0.255", "--mask", "255.255.255.0"}, "the broadcast address of 198.18.0.0/24"},
      {{"set", "198.18.0.10", "--gateway", "198.18.0.255", "--mask", "255.255.255.0"},
       "gateway: 198.18.0.255 is the broadcast address of 198.18.0.0/24"},
      {{"set", "198.18.0.10", "--gateway", "198.18.0.0", "--mask", "255.255.255.0"},
       "gateway: 198.18.0.0 is the address of the subnet 198.18.0.0/24"},
      // A prefix length stands for its mask, judged as the dotted one is, and named dotted.
      {{"set", "198.18.0.10", "--ip", "198.18.0.255", "--mask", "24"}, "the broadcast address of 198.18.0.0/24"},
      {{"set", "198.18.0.10", "--ip", "198.18.0.0", "--mask", "/24"}, "the address of the subnet 198.18.0.0/24"},
      {{"set", "198.18.0.10", "--mask", "31"}, "the mask 255.255.255.254 leaves no room"},
      {{"set", "198.18.0.10", "--mask", "/0"}, "the mask 0.0.0.0 leaves no subnet"},
  };
  for (const UsageCase& usage : cases) {
    const auto result = RunCtl(usage.arguments, ctltest::Isolated());
    const std::string shown = testing::PrintToString(usage.arguments);
    EXPECT_EQ(result.exitCode, 2) << shown;
    EXPECT_THAT(result.err, HasSubstr(usage.says)) << shown;
  }
}

// A serial line named with a speed no line runs at: refused as a mistake on
// the command line, with the reason, whatever the line, and the line is
// never opened.
TEST(CtlUsageTest, ASerialSpeedNoLineTakesIsRefusedBeforeTheLineIsOpened) {
  posix::testing::PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  const termios before = line.LineSettings();
  const std::pair<std::string, std::string> cases[] = {
      {line.SlavePath(), "1234"},
      {line.SlavePath(), "3999999"},
      {"/dev/null", "12345"},
      {"/dev/chronel-no-such-line", "1234"},
      {"COM255", "1234"},
  };
  for (const auto& [path, speed] : cases) {
    const auto result = RunCtl({"show", "--serial", path + ":" + speed}, ctltest::Isolated());
    EXPECT_EQ(result.exitCode, 2) << path << ":" << speed << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("no serial line runs at " + speed + " baud (the speeds: 50, 75,")) << path;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(line.Receive(1, std::chrono::milliseconds(100)), "");  // no frame went out
  const termios after = line.LineSettings();
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

std::string WritePlan(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(CtlUsageTest, EveryBadLineOfAPlanIsNamedBeforeItIsRefused) {
  const std::string plan = WritePlan("bad-lines.csv", "device,ip,mask\n198.18.0.10,127.0.0.1,\n198.18.0.11,,255.255.255.0\n"
                                                      "198.18.0.12,,255.0.255.0\n198.18.0.13,198.18.0.255,24\n"
                                                      "198.18.0.14,,/16\n198.18.0.15,,/33\n");
  const auto result = RunCtl({"apply", plan}, ctltest::Isolated());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("line 2: ip: 127.0.0.1 is a loopback address"));
  EXPECT_THAT(result.err, testing::Not(HasSubstr("line 3")));
  EXPECT_THAT(result.err, HasSubstr("line 4: the mask 255.0.255.0 is not contiguous"));
  EXPECT_THAT(result.err, HasSubstr("line 5: ip: 198.18.0.255 is the broadcast address of 198.18.0.0/24"));
  EXPECT_THAT(result.err, testing::Not(HasSubstr("line 6")));
  EXPECT_THAT(result.err, HasSubstr("line 7: mask '/33' is neither a dotted mask nor a prefix length"));
}

// `help` answers as --help does, for the program or for one command.
TEST(CtlUsageTest, HelpNamesTheCommandsAndEachCommandsOptions) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"help"}, "Run chronelctl help COMMAND"},
      {{"help", "search"}, "--sweep CIDR"},
      {{"help", "set"}, "--mask MASK"},
      {{"search", "--help"}, "--wait MS"},
      {{"--help"}, "--retries COUNT"},
  };
  for (const auto& c : cases) {
    const auto result = RunCtl(c.arguments, ctltest::Isolated());
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << shown << result.err;
    EXPECT_THAT(result.out, HasSubstr(c.says)) << shown;
    // Option types read as words, never as CLI11's "INT:INT in [0 - 20]".
    EXPECT_THAT(result.out, testing::Not(testing::ContainsRegex("[^A-Z]U?INT[^A-Z]|TEXT|\\[[0-9]+ - [0-9]+\\]"))) << shown << result.out;
  }
  EXPECT_EQ(RunCtl({"help", "search"}, ctltest::Isolated()).out, RunCtl({"search", "--help"}, ctltest::Isolated()).out);
}

// Control bytes from a file or an argument never reach the terminal raw.
TEST(CtlUsageTest, ControlBytesInPlansAndArgumentsAreShownEscaped) {
  const struct {
    std::vector<std::string> arguments;
    const char* shown;
  } cases[] = {
      {{"apply", WritePlan("esc-header.csv", "device,\x1B[2Jcolour\n")}, "unknown column '\\x1B[2jcolour'"},
      {{"apply", WritePlan("bel-cell.csv", "device,mode\n198.18.0.10,st\aatic\n")}, "mode 'st\\x07atic'"},
      {{"show", "198.18.\x1B]0;title\a"}, "'198.18.\\x1B]0;title\\x07' is not a device address"},
      {{"search", "--\x1B[31mbogus"}, "--\\x1B[31mbogus"},
  };
  for (const auto& c : cases) {
    const auto result = RunCtl(c.arguments, ctltest::Isolated());
    EXPECT_EQ(result.exitCode, 2) << c.shown;
    EXPECT_THAT(result.err, HasSubstr(c.shown));
    EXPECT_EQ(result.err.find_first_of("\x1B\a"), std::string::npos) << result.err;
  }
}

}  // namespace
