// SPDX-License-Identifier: MIT
// chronelctl doctor on the lab's host side with one cause of a failing
// search staged at a time: each is named as a problem with its fix, and the
// JSON stays valid. Standard output holds results only, even on a machine
// with nothing but loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>

#include "ctl/testing/CtlLab.h"
#include "ctl/testing/CtlRunner.h"

namespace {

using ctltest::CtlLab;
using ctltest::RunCtl;
using testing::HasSubstr;

struct Check {
  std::string status, detail;
};

// The doctor's checks by name; fails the test when its output is no JSON.
std::map<std::string, Check> Doctor(const std::vector<std::string>& options = {}, const ctltest::HowToRun& how = {}) {
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"doctor", "--format", "json"});
  const auto result = RunCtl(arguments, how);
  std::map<std::string, Check> checks;
  const auto json = result.Json();
  EXPECT_TRUE(json.is_array()) << result.out << result.err;
  if (!json.is_array()) return checks;
  for (const auto& check : json) checks[check["check"]] = {check["status"], check["detail"]};
  EXPECT_EQ(result.exitCode, 1) << "a staged problem makes the exit status 1";
  return checks;
}

void Stage(const std::vector<std::string>& command) {
  const auto result = lab::RunCommand(command);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(command) << ": " << result.output;
}

TEST(CtlDoctorLabTest, StrictReversePathFilteringOnTheInterfaceIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  // 'all' off, the interface's own strict: the kernel applies the stricter.
  Stage({"sysctl", "-q", "-w", "net.ipv4.conf.all.rp_filter=0", "net.ipv4.conf.lab0.rp_filter=1"});
  const Check check = Doctor()["reverse path filter"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("net.ipv4.conf.lab0.rp_filter=2"));
}

TEST(CtlDoctorLabTest, AnInputPolicyOfDropThatLetsOnlyEstablishedTrafficInIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  if (lab::RunCommand({"nft", "--version"}).exitCode != 0) GTEST_SKIP() << "nft is not installed";
  Stage({"nft", "add table inet chronel; add chain inet chronel input { type filter hook input priority 0; policy drop; }; "
              "add rule inet chronel input ct state established,related accept; add rule inet chronel input iif lo accept"});
  // The doctor is right: the search leaves and finds nothing.
  EXPECT_EQ(RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300"}).exitCode, 1);
  const Check check = Doctor()["firewall"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  // The rule admits replies from the devices' subnet to the ports a search sends from, and says why.
  std::ifstream rangeFile("/proc/sys/net/ipv4/ip_local_port_range");
  std::string first, last;
  rangeFile >> first >> last;
  std::smatch rule;
  ASSERT_TRUE(std::regex_search(check.detail, rule,
                                std::regex("nft insert rule inet chronel input ip saddr 198\\.18\\.0\\.0/[0-9]+ udp sport 23 "
                                           "udp dport " + first + "-" + last + " accept")))
      << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("a rule on source port 23 alone would let anyone reach any local UDP service"));

  // With that fix the search finds the device and the doctor is content.
  Stage({"nft", rule.str().substr(4)});
  EXPECT_EQ(RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300"}).exitCode, 0);
  const auto after = RunCtl({"doctor", "--format", "json"});
  EXPECT_EQ(after.exitCode, 0) << after.out;
}

TEST(CtlDoctorLabTest, ALocalPortAlreadyTakenIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(4023);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const Check check = Doctor({"--local-port", "4023"})["local port"];
  close(holder);
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("Address already in use"));
  EXPECT_THAT(check.detail, HasSubstr("leave --local-port at its default 0"));
}

TEST(CtlDoctorLabTest, NoIpv4AddressIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  Stage({"ip", "addr", "flush", "dev", "lab0"});
  const Check check = Doctor()["ipv4 address"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("ip addr add"));
}

TEST(CtlDoctorLabTest, Port23AskedForWithoutTheRightToBindItIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  if (!ctltest::NobodyCanRun()) GTEST_SKIP() << "the user nobody cannot run this build's chronelctl";
  const Check check = Doctor({"--local-port", "23"}, ctltest::AsNobody())["local port"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("CAP_NET_BIND_SERVICE"));
  EXPECT_THAT(check.detail, HasSubstr("leave --local-port at its default 0"));
}

TEST(CtlDoctorLabTest, AReceiveBufferCappedFarBelowWhatALargeSearchNeedsIsAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  // The cap is machine-wide: it is staged in chronelctl alone. An
  // AddressSanitizer build of chronelctl wants its runtime first in the list
  // of libraries; the preloaded stand-in comes before it, which is harmless.
  const Check check = Doctor({}, {{},
                                  {std::string("LD_PRELOAD=") + SMALL_RECEIVE_BUFFER_PATH,
                                   "ASAN_OPTIONS=verify_asan_link_order=0"}})["receive buffer"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("64 KiB"));
  EXPECT_THAT(check.detail, HasSubstr("sysctl -w net.core.rmem_max="));
}

TEST(CtlDoctorLabTest, TwoInterfacesOnOneSubnetAreAProblem) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  Stage({"ip", "link", "add", "lab1", "type", "veth", "peer", "name", "lab1peer"});
  Stage({"ip", "addr", "add", "198.18.0.2/24", "dev", "lab1"});
  Stage({"ip", "link", "set", "lab1", "up"});
  Stage({"ip", "link", "set", "lab1peer", "up"});
  const Check check = Doctor()["subnets"];
  EXPECT_EQ(check.status, "problem") << check.detail;
  EXPECT_THAT(check.detail, HasSubstr("lab0 and lab1 are both on 198.18.0.0/24"));
}

TEST(CtlDoctorLabTest, WithNothingButLoopbackStandardOutputHoldsOnlyTheResults) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  Stage({"ip", "link", "del", "lab0"});
  const std::string plan = testing::TempDir() + "/loopback-plan.csv";
  std::ofstream(plan) << "device,gateway\n198.18.0.10,198.18.0.254\n";
  const std::string noInterface = "no interface but loopback has an IPv4 address";
  const std::string noAddress = "cannot bind 198.18.0.1";  // the address went with lab0
  const struct {
    std::vector<std::string> command;
    std::string says;  // on standard error, or for the doctor in its own table
  } cases[] = {
      {{"adapters", "--format", "json"}, noInterface},
      {{"search", "--format", "json"}, noInterface},
      {{"doctor", "--format", "json"}, noInterface},
      {{"apply", plan, "--format", "json"}, noInterface},
      {{"show", "198.18.0.10", "--from", "198.18.0.1", "--format", "json"}, noAddress},
      {{"set", "198.18.0.10", "--gateway", "198.18.0.254", "--from", "198.18.0.1", "--format", "json"}, noAddress},
      {{"reset", "198.18.0.10", "--yes", "--from", "198.18.0.1", "--format", "json"}, noAddress},
  };
  for (const auto& c : cases) {
    const std::string& name = c.command[0];
    const auto result = RunCtl(c.command);
    EXPECT_TRUE(result.Json().is_array()) << name << ": " << result.out;
    EXPECT_THAT(result.out, testing::Not(HasSubstr("getifaddrs"))) << name;
    EXPECT_THAT(name == "doctor" ? result.out : result.err, HasSubstr(c.says)) << name << result.err;
    EXPECT_NE(result.exitCode, 0) << name;
  }
}

}  // namespace
