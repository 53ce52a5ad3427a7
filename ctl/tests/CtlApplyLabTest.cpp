// SPDX-License-Identifier: MIT
// chronelctl apply across the lab: a plan with rows by MAC and by address, a
// device that refuses, one that keeps the change for its restart, and a
// device that is not there; applied twice, the second run changes nothing.
// And what every command does when its output cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "ctl/testing/CtlLab.h"
#include "ctl/testing/CtlRunner.h"

namespace {

using ctltest::CtlLab;
using ctltest::Received;
using ctltest::RunCtl;

constexpr const char* PLAN =
    "# commissioning of panel 3\n"
    "device,mode,ip,mask,gateway\n"
    "02:00:C6:12:00:0A,,198.18.0.10,255.255.0.0,198.18.0.254\n"  // by MAC: mask and gateway change
    "198.18.0.11,dhcp,,,\n"                                       // by address: the mode changes
    "198.18.0.12,,,255.255.0.0,\n"                                // acknowledges the mask with a failure
    "198.18.0.13,,,,198.18.0.253\n"                               // takes the gateway at its next restart
    "02-00-C6-12-00-63,static,,,\n";                              // no such device

std::vector<std::string> Results(const nlohmann::json& rows) {
  std::vector<std::string> results;
  for (const auto& row : rows) results.push_back(row["result"]);
  return results;
}

int SetFramesReceived(const std::vector<std::string>& log, const std::string& device) {
  int count = 0;
  for (const char* code : {"24 00 ", "24 01 ", "24 02 ", "24 03 "}) count += Received(log, device, code);
  return count;
}

TEST(CtlApplyLabTest, APlanAppliedTwiceChangesNothingTheSecondTime) {
  CtlLab setup(4, {"--fault", "fail,dev=198.18.0.12,cmd=0x02", "--fault", "restart,dev=198.18.0.13"});
  REQUIRE_CTL_LAB(setup);
  const std::string directory = testing::TempDir();
  const std::string plan = directory + "/plan.csv", report = directory + "/report.json";
  std::ofstream(plan) << PLAN;

  const auto dryRun = RunCtl({"apply", plan, "--dry-run", "--wait", "500", "--format", "json"});
  EXPECT_EQ(dryRun.exitCode, 1) << dryRun.err;  // a row is not found
  EXPECT_EQ(Results(dryRun.Json()), (std::vector<std::string>{"would change", "would change", "would change", "would change", "not found"}));
  EXPECT_EQ(SetFramesReceived(setup.lab.SimulatorLog(), "198.18.0.10"), 0);

  const auto first = RunCtl({"apply", plan, "--wait", "500", "--report", report, "--format", "json"});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  const auto rows = first.Json();
  ASSERT_EQ(rows.size(), 5u) << first.out;
  EXPECT_EQ(Results(rows), (std::vector<std::string>{"done", "done", "failed", "pending", "not found"}));
  EXPECT_EQ(rows[0]["matched"], "198.18.0.10");
  EXPECT_EQ(rows[0]["changes"], "mask 255.255.0.0; gateway 198.18.0.254");
  EXPECT_EQ(rows[1]["changes"], "mode dhcp");
  EXPECT_EQ(rows[2]["error"], "set mask: failure");
  EXPECT_EQ(rows[3]["error"], nullptr);
  EXPECT_EQ(rows[4]["line"], 7);
  std::ifstream written(report);
  EXPECT_EQ(nlohmann::json::parse(written, nullptr, false), rows);

  const auto log = setup.lab.SimulatorLog();
  const int setsAfterFirst = SetFramesReceived(log, "198.18.0.10") + SetFramesReceived(log, "198.18.0.11");
  EXPECT_EQ(setsAfterFirst, 3);

  const auto second = RunCtl({"apply", plan, "--wait", "500", "--format", "csv"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_THAT(second.out, testing::HasSubstr("line,device,matched,result,changes,error\n"));
  EXPECT_THAT(second.out, testing::HasSubstr("3,02:00:C6:12:00:0A,198.18.0.10,unchanged,,\n"));
  EXPECT_THAT(second.out, testing::HasSubstr("4,198.18.0.11,198.18.0.11,unchanged,,\n"));
  // The simulator's "fail" keeps the value it says it refused: read back, it is in place.
  EXPECT_THAT(second.out, testing::HasSubstr("5,198.18.0.12,198.18.0.12,unchanged,,\n"));
  const auto logAfter = setup.lab.SimulatorLog();
  EXPECT_EQ(SetFramesReceived(logAfter, "198.18.0.10") + SetFramesReceived(logAfter, "198.18.0.11"), setsAfterFirst);

  // As a person reads it: each row's error once, on standard error; the table leaves it out.
  const auto table = RunCtl({"apply", plan, "--wait", "500", "--dry-run"});
  EXPECT_EQ(table.exitCode, 1);
  EXPECT_THAT(table.out, testing::StartsWith("LINE  DEVICE")) << table.out;
  EXPECT_THAT(table.out, testing::Not(testing::HasSubstr("ERROR")));
  EXPECT_THAT(table.out, testing::Not(testing::HasSubstr("no device answering")));
  EXPECT_THAT(table.err, testing::HasSubstr("line 7 (02-00-C6-12-00-63): no device answering the search has this MAC"));
}

TEST(CtlApplyLabTest, ABadPlanIsRefusedBeforeAnythingIsSent) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const std::string plan = testing::TempDir() + "/bad-plan.csv";
  std::ofstream(plan) << "device,mask\n198.18.0.10,255.255.255.254\n";
  const auto result = RunCtl({"apply", plan});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, testing::HasSubstr("line 2: the mask 255.255.255.254 leaves no room"));
  EXPECT_TRUE(setup.lab.SimulatorLog().empty());
}

// A row that gives an address or a gateway without a mask is judged with the
// mask the device has: its subnet's own and its broadcast address are
// refused for that device, and nothing is sent to it; a row's own mask wins.
TEST(CtlApplyLabTest, ARowIsJudgedWithTheDevicesOwnMaskWhenItGivesNone) {
  CtlLab setup(3, {});
  REQUIRE_CTL_LAB(setup);
  const std::string plan = testing::TempDir() + "/device-mask-plan.csv";
  std::ofstream(plan) << "device,ip,mask,gateway\n"
                         "198.18.0.10,198.18.0.255,,\n"
                         "198.18.0.11,,,198.18.0.0\n"
                         "198.18.0.12,198.18.1.0,255.255.254.0,\n";
  const auto result = RunCtl({"apply", plan, "--wait", "300", "--format", "json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const auto rows = result.Json();
  ASSERT_EQ(rows.size(), 3u) << result.out;
  EXPECT_EQ(Results(rows), (std::vector<std::string>{"failed", "failed", "done"}));
  EXPECT_THAT(rows[0]["error"].get<std::string>(), testing::HasSubstr("ip: 198.18.0.255 is the broadcast address of 198.18.0.0/24"));
  EXPECT_THAT(rows[1]["error"].get<std::string>(), testing::HasSubstr("gateway: 198.18.0.0 is the address of the subnet 198.18.0.0/24"));
  const auto log = setup.lab.SimulatorLog();
  EXPECT_EQ(SetFramesReceived(log, "198.18.0.10") + SetFramesReceived(log, "198.18.0.11"), 0);
}

// "CSV UTF-8" as a spreadsheet saves it: a byte-order mark, every cell
// quoted, CR LF, and empty padding cells.
TEST(CtlApplyLabTest, APlanSavedByASpreadsheetIsApplied) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  const std::string plan = testing::TempDir() + "/spreadsheet-plan.csv";
  std::ofstream(plan, std::ios::binary) << "\xEF\xBB\xBF\"device\",\"gateway\",\"mode\",\r\n"
                                            "\"198.18.0.10\",\"198.18.0.254\",\"\",\r\n"
                                            "\"02:00:C6:12:00:0B\",\"\",\"dhcp\",\r\n";
  const auto result = RunCtl({"apply", plan, "--wait", "300", "--format", "json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const auto rows = result.Json();
  EXPECT_EQ(Results(rows), (std::vector<std::string>{"done", "done"})) << result.out;
  EXPECT_EQ(RunCtl({"show", "198.18.0.10", "--format", "json"}).Json()[0]["gateway"], "198.18.0.254");
}

// Output that is lost is a failure, found at the flush and the close: on
// /dev/full and on a file system that is full, for every command.
TEST(CtlApplyLabTest, OutputThatCannotBeWrittenIsAFailure) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const std::string full = testing::TempDir() + "/full-disk";
  mkdir(full.c_str(), 0700);
  // A file system of one page, filled, in a mount namespace of chronelctl's own.
  const ctltest::HowToRun toFullDisk{{"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                                      "mount -t tmpfs -o size=4k tmpfs " + full + " && head -c 4096 /dev/zero > " + full +
                                          "/filler; exec \"$0\" \"$@\" > " + full + "/out"},
                                     {}};
  const ctltest::HowToRun toDevFull{{"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full"}, {}};
  const std::string plan = testing::TempDir() + "/output-plan.csv";
  std::ofstream(plan) << "device,gateway\n198.18.0.10,198.18.0.254\n";
  const struct {
    std::vector<std::string> arguments;
    ctltest::HowToRun how;
    std::string said;
  } cases[] = {
      {{"show", "198.18.0.10"}, toDevFull, "cannot write the output to standard output: No space left on device"},
      {{"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--format", "json"}, toDevFull,
       "cannot write the output to standard output: No space left on device"},
      {{"adapters"}, toDevFull, "cannot write the output to standard output: No space left on device"},
      {{"doctor", "--format", "csv"}, toDevFull, "cannot write the output to standard output: No space left on device"},
      {{"show", "198.18.0.10", "--format", "json"}, toFullDisk,
       "cannot write the output to standard output: No space left on device"},
      {{"apply", plan, "--dry-run", "--report", "/dev/full"}, {}, "the report is lost: cannot write /dev/full: No space left on device"},
      {{"apply", plan, "--dry-run", "--report", full + "/report.csv"}, toFullDisk,
       "the report is lost: cannot write " + full + "/report.csv: No space left on device"},
  };
  for (const auto& c : cases) {
    const auto result = RunCtl(c.arguments, c.how);
    EXPECT_NE(result.exitCode, 0) << testing::PrintToString(c.arguments);
    EXPECT_THAT(result.err, testing::HasSubstr(c.said)) << testing::PrintToString(c.arguments);
  }
}

// What is no plan is refused with the system's reason, before anything is
// read whole or sent; a command that ends for want of a network prints no
// empty table as text, while JSON stays an array.
TEST(CtlApplyLabTest, WhatIsNoPlanIsRefusedWithItsReason) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const std::string missing = testing::TempDir() + "/no-such-plan.csv";
  const struct {
    std::string plan;
    std::string said;
  } cases[] = {
      {missing, "cannot read the plan " + missing + ": No such file or directory"},
      {"/tmp", "cannot read the plan /tmp: Is a directory"},
      {"/dev/zero", "cannot read the plan /dev/zero: it is not a regular file"},
  };
  for (const auto& c : cases) {
    const auto result = RunCtl({"apply", c.plan});
    EXPECT_EQ(result.exitCode, 2) << c.plan << result.err;
    EXPECT_THAT(result.err, testing::HasSubstr(c.said));
  }
  EXPECT_TRUE(setup.lab.SimulatorLog().empty());

  const auto noLine = RunCtl({"show", "--serial", "/dev/no-such-serial-line"});
  EXPECT_EQ(noLine.exitCode, 3) << noLine.err;
  EXPECT_EQ(noLine.out, "");
  EXPECT_EQ(RunCtl({"show", "--serial", "/dev/no-such-serial-line", "--format", "json"}).out, "[]\n");
}

}  // namespace
