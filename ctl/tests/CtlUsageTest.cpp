// SPDX-License-Identifier: MIT
// chronelctl's answer to a command line it cannot run: status 2 and a message
// that names what is wrong, before anything is opened or sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl/tests/CtlRunner.h"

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
  };
  for (const UsageCase& usage : cases) {
    const auto result = RunCtl(usage.arguments);
    const std::string shown = testing::PrintToString(usage.arguments);
    EXPECT_EQ(result.exitCode, 2) << shown;
    EXPECT_THAT(result.err, HasSubstr(usage.says)) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
}

}  // namespace
