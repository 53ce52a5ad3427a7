// SPDX-License-Identifier: MIT
// chronelctl across the lab network against chronel-device: search from one
// address and from all, search --details at scale, show with a silent and a
// late device, set --verify per field with every kind of acknowledgement,
// reset with and without --yes, --trace, and doctor on the lab's host side;
// a search reply split over two datagrams; search and show unprivileged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ctl/tests/CtlLab.h"
#include "ctl/tests/CtlRunner.h"
#include "ctl/tests/LabNeighbours.h"
#include "tests/lab/LabNetwork.h"

namespace {

using ctltest::CtlLab;
using ctltest::Received;
using ctltest::RunCtl;
using testing::HasSubstr;

TEST(CtlLabTest, SearchFromOneAddressFoldsRepeatedAnswers) {
  CtlLab setup(3, {"--fault", "double,dev=198.18.0.11"});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "500", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto answers = result.Json();
  ASSERT_EQ(answers.size(), 3u) << result.out;
  std::set<std::string> devices;
  for (const auto& answer : answers) {
    devices.insert(answer["device"].get<std::string>());
    EXPECT_EQ(answer["source"], answer["device"]);
    EXPECT_EQ(answer["local"], lab::HOST_ADDRESS);
    EXPECT_EQ(answer["count"], answer["device"] == "198.18.0.11" ? 2 : 1) << answer.dump();
  }
  EXPECT_EQ(devices, (std::set<std::string>{"198.18.0.10", "198.18.0.11", "198.18.0.12"}));
}

TEST(CtlLabTest, SearchFromEveryLocalAddressHearsEachDeviceOnEach) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  // A second address on the host side: --all searches from both at once.
  const auto added = lab::RunCommand({"ip", "addr", "add", "198.18.0.2/24", "dev", "lab0"});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  const auto result = RunCtl({"search", "--all", "--wait", "500", "--format", "csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("device,source,local,count,conflict\n"));
  for (const char* device : {"198.18.0.10", "198.18.0.11"}) {
    for (const char* local : {"198.18.0.1", "198.18.0.2"}) {
      EXPECT_THAT(result.out, HasSubstr(std::string(device) + "," + device + "," + local + ",1,no\n"));
    }
  }
  // Without --all a machine with two addresses needs to be told which one.
  EXPECT_EQ(RunCtl({"search", "--wait", "100"}).exitCode, 2);
}

TEST(CtlLabTest, SearchReadsAReplySplitOverTwoDatagrams) {
  CtlLab setup(3, {"--fault", "split,dev=198.18.0.11,cmd=0x1B", "--fault", "double,dev=198.18.0.12,cmd=0x1B"});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "500", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::map<std::string, int> counts;
  for (const auto& answer : result.Json()) counts[answer["device"]] = answer["count"];
  EXPECT_EQ(counts, (std::map<std::string, int>{{"198.18.0.10", 1}, {"198.18.0.11", 1}, {"198.18.0.12", 2}}))
      << result.out;
}

// Devices answer the port a request came from: no privilege is needed
// unless a fixed port below 1024 is asked for.
TEST(CtlLabTest, SearchAndShowNeedNoPrivilege) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  if (!ctltest::NobodyCanRun()) GTEST_SKIP() << "the user nobody cannot run this build's chronelctl";
  const auto nobody = ctltest::AsNobody();
  const auto search = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--format", "json"}, nobody);
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(search.Json().size(), 2u) << search.out;
  const auto show = RunCtl({"show", "198.18.0.11", "--format", "json"}, nobody);
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_EQ(show.Json()[0]["status"], "ok") << show.out;

  const auto privileged = RunCtl({"--local-port", "23", "show", "198.18.0.11"}, nobody);
  EXPECT_EQ(privileged.exitCode, 3);
  EXPECT_THAT(privileged.err, HasSubstr("cannot bind 0.0.0.0:23: Permission denied"));
  EXPECT_THAT(privileged.err, HasSubstr("CAP_NET_BIND_SERVICE"));
  EXPECT_THAT(privileged.err, HasSubstr("leave --local-port at its default 0"));
  const auto privilegedSearch = RunCtl({"--local-port", "23", "search", "--from", lab::HOST_ADDRESS, "--format", "json"}, nobody);
  EXPECT_EQ(privilegedSearch.exitCode, 3);
  EXPECT_EQ(privilegedSearch.Json(), nlohmann::json::array()) << privilegedSearch.out;
}

TEST(CtlLabTest, SearchDetailsListsEveryOneOfTwoThousandDevicesWithItsSettings) {
  constexpr int COUNT = 2000;
  CtlLab setup(COUNT, {});
  REQUIRE_CTL_LAB(setup);
  std::string error;
  ASSERT_TRUE(ctltest::PinDeviceNeighbours(setup.lab, &error)) << error;
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "3000", "--details", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
  const auto answers = result.Json();
  ASSERT_EQ(answers.size(), std::size_t{COUNT});
  std::set<std::string> seen;
  for (const auto& answer : answers) {
    const std::string device = answer["device"];
    seen.insert(device);
    ASSERT_EQ(answer["status"], "ok") << answer.dump();
    EXPECT_EQ(answer["ip"], device);
    EXPECT_EQ(answer["mask"], "255.255.255.0");
    EXPECT_EQ(answer["mode"], "static");
    EXPECT_EQ(answer["count"], 1);
  }
  for (int i = 0; i < COUNT; ++i) EXPECT_TRUE(seen.contains(lab::DeviceAddress(i))) << lab::DeviceAddress(i);
}

TEST(CtlLabTest, ShowReportsTheSilentDeviceAndWaitsOutTheLateOne) {
  CtlLab setup(3, {"--fault", "none,dev=198.18.0.11", "--fault", "delay=300,dev=198.18.0.12,cmd=0x12"});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"show", "198.18.0.10", "198.18.0.11", "198.18.0.12", "--timeout", "200", "--retries", "2",
                              "--format", "json"});
  EXPECT_EQ(result.exitCode, 1);
  const auto rows = result.Json();
  ASSERT_EQ(rows.size(), 3u) << result.out;
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[0]["mac"], "02:00:C6:12:00:0A");
  EXPECT_EQ(rows[0]["gateway"], "198.18.0.1");
  EXPECT_EQ(rows[1]["status"], "no answer");
  EXPECT_EQ(rows[1]["error"], "no answer to query mode after 3 tries");
  EXPECT_THAT(result.err, HasSubstr("198.18.0.11: no answer to query mode after 3 tries"));
  EXPECT_EQ(rows[2]["status"], "ok") << rows[2].dump();
  EXPECT_EQ(rows[2]["mask"], "255.255.255.0");
  const auto log = setup.lab.SimulatorLog();
  EXPECT_EQ(Received(log, "198.18.0.11", "24 10 "), 3);  // the first send and two retries
  EXPECT_GE(Received(log, "198.18.0.12", "24 12 "), 2);   // the late mask reply was asked again
  // The chain went on after it, and show asked once more to hear every MAC there.
  EXPECT_EQ(Received(log, "198.18.0.12", "24 14 "), 2);
}

TEST(CtlLabTest, SetWithVerifyReportsEachFieldAndEachKindOfAcknowledgement) {
  CtlLab setup(3, {"--fault", "fail,dev=198.18.0.11,cmd=0x02", "--fault", "restart,dev=198.18.0.12"});
  REQUIRE_CTL_LAB(setup);
  const std::vector<std::string> fields{"--ip", "198.18.0.50", "--mask", "255.255.0.0", "--gateway", "198.18.0.254",
                                        "--dhcp", "--verify", "--format", "json"};
  struct Case {
    const char* device;
    int exitCode;
    // per field, in the order sent: mode, mask, gateway, ip
    std::vector<std::pair<const char*, const char*>> acknowledgementAndVerified;
  };
  const Case cases[] = {
      {"198.18.0.10", 0, {{"success", "holds"}, {"success", "holds"}, {"success", "holds"}, {"success", "holds"}}},
      {"198.18.0.11", 1, {{"success", "holds"}, {"failure", ""}, {"success", "holds"}, {"success", "holds"}}},
      {"198.18.0.12", 0,
       {{"takes effect after restart", "pending"}, {"takes effect after restart", "pending"},
        {"takes effect after restart", "pending"}, {"takes effect after restart", "pending"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"set", c.device};
    arguments.insert(arguments.end(), fields.begin(), fields.end());
    const auto result = RunCtl(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.device << result.err;
    const auto rows = result.Json();
    ASSERT_EQ(rows.size(), 4u) << c.device << result.out;
    const char* order[] = {"mode", "mask", "gateway", "ip"};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rows[i]["field"], order[i]);
      EXPECT_EQ(rows[i]["acknowledgement"], c.acknowledgementAndVerified[i].first) << c.device << " " << order[i];
      const std::string verified = rows[i]["verified"].is_null() ? "" : rows[i]["verified"].get<std::string>();
      EXPECT_EQ(verified, c.acknowledgementAndVerified[i].second) << c.device << " " << order[i];
    }
  }
  // A value no device can take is named on standard error, and nothing is sent.
  const auto refused = RunCtl({"set", "198.18.0.10", "--mask", "255.255.255.253"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("the mask 255.255.255.253 is not contiguous"));
  EXPECT_EQ(Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 02 FF FF FF FD"), 0);
}

TEST(CtlLabTest, ResetNeedsYesAndThenReturnsTheFactorySettings) {
  CtlLab setup(2, {"--fault", "fail,dev=198.18.0.11,cmd=0x55"});
  REQUIRE_CTL_LAB(setup);
  ASSERT_EQ(RunCtl({"set", "198.18.0.10", "--gateway", "198.18.0.254"}).exitCode, 0);

  const auto refused = RunCtl({"reset", "198.18.0.10"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("add --yes"));
  EXPECT_EQ(Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 55"), 0);

  const auto reset = RunCtl({"reset", "198.18.0.10", "--yes", "--format", "csv"});
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(reset.out, "device,acknowledgement,error\n198.18.0.10,success,\n");
  EXPECT_EQ(RunCtl({"show", "198.18.0.10", "--format", "json"}).Json()[0]["gateway"], "198.18.0.1");

  const auto refusing = RunCtl({"reset", "198.18.0.11", "--yes", "--format", "json"});
  EXPECT_EQ(refusing.exitCode, 1);
  EXPECT_EQ(refusing.Json()[0]["error"], "reset: failure") << refusing.out;
}

TEST(CtlLabTest, TraceShowsEveryFrameWithItsPeerOnStandardError) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"--trace", "show", "198.18.0.10", "--format", "csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, testing::Not(HasSubstr("->")));  // machine output stays clean
  EXPECT_THAT(result.err, testing::ContainsRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z -> 198\\.18\\.0\\.10:23  24 10 2A 31 30 0D 0A"));
  EXPECT_THAT(result.err, HasSubstr("<- 198.18.0.10:23  24 14 02 00 C6 12 00 0A 2A"));
  EXPECT_THAT(result.err, HasSubstr("-> 198.18.0.10:23  24 16 2A 31 36 0D 0A"));
}

TEST(CtlLabTest, DoctorOnTheLabHostFindsWhatASearchNeeds) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"doctor", "--format", "json"});
  std::map<std::string, std::pair<std::string, std::string>> checks;
  for (const auto& check : result.Json()) checks[check["check"]] = {check["status"], check["detail"]};
  ASSERT_EQ(checks.size(), 7u) << result.out << result.err;
  for (const auto& [name, check] : checks) EXPECT_NE(check.first, "problem") << name << ": " << check.second;
  EXPECT_EQ(checks["ipv4 address"].first, "ok");
  EXPECT_THAT(checks["ipv4 address"].second, HasSubstr("lab0 198.18.0.1"));
  EXPECT_EQ(checks["local port"].first, "ok");
  EXPECT_THAT(checks["local port"].second, HasSubstr("the system picks a free port"));
  EXPECT_EQ(checks["loopback self-test"].first, "ok") << checks["loopback self-test"].second;
  EXPECT_EQ(result.exitCode, 0) << result.out;
}

}  // namespace
