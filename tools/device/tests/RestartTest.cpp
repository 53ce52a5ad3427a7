// SPDX-License-Identifier: MIT
// A device's restart: what it runs with afterwards, where datagrams then
// find it, and when the simulator restarts it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tools/device/Restarts.h"
#include "tools/device/tests/SimulatorTestSupport.h"

namespace device {
namespace {

using testing::Command;
using testing::Exchange;

std::string Text(const LiveSettings& live) {
  return protocol::FormatIpv4(live.address) + " mask " + protocol::FormatIpv4(live.mask) + " gateway " + protocol::FormatIpv4(live.gateway);
}

struct RestartCase {
  const char* name;
  std::vector<const char*> faults;
  std::vector<protocol::Bytes> commands;  // sent to a fresh 198.18.0.10 before the restart
  const char* reportedBefore;   // the address a query reports before the restart
  bool pending;                 // whether a restart would change anything
  const char* liveAfter;        // what it runs with after it
  const char* reportedAfter;
};

class SimulatorRestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(SimulatorRestartTest, RunsWithWhatItWasGiven) {
  const RestartCase& c = GetParam();
  std::vector<FaultRule> faults;
  for (const char* text : c.faults) faults.push_back(*ParseFaultRule(text));
  Simulator simulator = testing::OneDevice(DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.10")), faults);
  for (const protocol::Bytes& command : c.commands) Exchange(simulator, command);
  SimulatedDevice& device = simulator.Devices().At(0);
  EXPECT_EQ(protocol::FormatIpv4(device.settings.address), c.reportedBefore);
  EXPECT_EQ(Text(device.live), "198.18.0.10 mask 255.255.255.0 gateway 198.18.0.1");  // until the restart
  EXPECT_EQ(device.HasPendingSettings(), c.pending);

  simulator.Devices().Restart(0);
  EXPECT_EQ(Text(device.live), c.liveAfter);
  EXPECT_EQ(protocol::FormatIpv4(device.settings.address), c.reportedAfter);
  EXPECT_FALSE(device.HasPendingSettings());
  // A search reaches it where it runs, and it answers with that address.
  const auto reached = simulator.Devices().Reached(device.live.address);
  EXPECT_EQ(reached, std::vector<std::size_t>{0});
  EXPECT_EQ(Exchange(simulator, Command(protocol::CMD_SEARCH)).substr(0, 17),
            "24 1B " + HexBytes(protocol::AddressPayload(device.live.address)));
}

const protocol::Bytes SET_IP = Command(protocol::CMD_SET_IP, {198, 18, 1, 10});
const protocol::Bytes SET_MASK = Command(protocol::CMD_SET_MASK, {255, 255, 254, 0});
const protocol::Bytes SET_GATEWAY = Command(protocol::CMD_SET_GATEWAY, {198, 18, 1, 1});

INSTANTIATE_TEST_SUITE_P(
    Restarts, SimulatorRestartTest,
    ::testing::Values(
        RestartCase{"StaticTakesItsAddressMaskAndGateway", {}, {SET_IP, SET_MASK, SET_GATEWAY}, "198.18.1.10", true,
                    "198.18.1.10 mask 255.255.254.0 gateway 198.18.1.1", "198.18.1.10"},
        RestartCase{"RestartRequiredIsReportedOnlyAfterIt", {"restart"}, {SET_IP, SET_MASK}, "198.18.0.10", true,
                    "198.18.1.10 mask 255.255.254.0 gateway 198.18.0.1", "198.18.1.10"},
        RestartCase{"DhcpIsGivenItsLeaseAgain", {}, {Command(protocol::CMD_SET_IP_MODE, {1}), SET_IP}, "198.18.1.10", false,
                    "198.18.0.10 mask 255.255.255.0 gateway 198.18.0.1", "198.18.1.10"},
        RestartCase{"NothingGivenNothingChanges", {}, {}, "198.18.0.10", false,
                    "198.18.0.10 mask 255.255.255.0 gateway 198.18.0.1", "198.18.0.10"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// After the restart the old address reaches nobody, the new mask makes the
// subnet broadcast, and a device moved onto another's address shares it.
TEST(SimulatorRestartTableTest, DatagramsFindTheDeviceWhereItNowRuns) {
  DeviceTable table;
  for (const char* a : {"198.18.0.10", "198.18.0.11"}) table.Add(MakeDevice(DefaultSettingsFor(*protocol::ParseIpv4(a))));
  table.At(0).settings.address = *protocol::ParseIpv4("198.18.1.10");
  table.At(0).settings.mask = *protocol::ParseIpv4("255.255.254.0");
  table.At(1).settings.address = *protocol::ParseIpv4("198.18.1.10");
  table.Restart(0);
  using List = std::vector<std::size_t>;
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.0.10")), List{});
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.1.255")), List{0});  // 198.18.0.0/23's broadcast
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.0.255")), List{1});
  table.Restart(1);
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.1.10")), (List{0, 1}));
}

class SimulatorRestartsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(log_.Open(logPath_)); }
  void TearDown() override { std::remove(logPath_.c_str()); }
  std::vector<std::string> Restarted() const {
    std::vector<std::string> lines;
    std::ifstream in(logPath_);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
  }
  const std::string logPath_ = ::testing::TempDir() + "/restarts-" + std::to_string(getpid()) + ".log";
  FrameLog log_;
  Scheduler scheduler_;
  std::vector<std::string> moves_;
  Restarts::Moved Moves() {
    return [this](std::size_t index, protocol::Ipv4 before) { moves_.push_back(protocol::FormatIpv4(before) + " " + std::to_string(index)); };
  }
};

// --restart-after: the device restarts once, after the last of its
// settings; SIGHUP then finds nothing left to restart.
TEST_F(SimulatorRestartsTest, AfterTheLastSettingItTook) {
  Simulator simulator = testing::OneDevice(DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.10")), {*ParseFaultRule("restart")});
  Restarts restarts(simulator, scheduler_, log_, std::chrono::milliseconds(1), Moves());
  Exchange(simulator, SET_IP);
  Exchange(simulator, SET_MASK);
  Exchange(simulator, Command(protocol::CMD_SET_MASK, {255, 0, 255, 0}));  // refused: no new wait
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  scheduler_.RunDue();
  EXPECT_EQ(Restarted(), std::vector<std::string>{"restart 198.18.0.10 > 198.18.1.10 mask 255.255.254.0 gateway 198.18.0.1"});
  EXPECT_EQ(moves_, std::vector<std::string>{"198.18.0.10 0"});
  EXPECT_EQ(restarts.RestartPending(), 0u);
}

// Without --restart-after only SIGHUP restarts, and only the devices with
// something waiting.
TEST_F(SimulatorRestartsTest, OnRequestOnlyTheDevicesWithPendingSettings) {
  DeviceTable table;
  for (const char* a : {"198.18.0.10", "198.18.0.11"}) table.Add(MakeDevice(DefaultSettingsFor(*protocol::ParseIpv4(a))));
  Simulator simulator(std::move(table), {});
  Restarts restarts(simulator, scheduler_, log_, std::nullopt, Moves());
  Exchange(simulator, SET_IP, 1);
  scheduler_.RunDue();
  EXPECT_TRUE(moves_.empty());
  EXPECT_EQ(restarts.RestartPending(), 1u);
  EXPECT_EQ(moves_, std::vector<std::string>{"198.18.0.11 1"});
  EXPECT_EQ(Restarted(), std::vector<std::string>{"restart 198.18.0.11 > 198.18.1.10 mask 255.255.255.0 gateway 198.18.0.1"});
}

}  // namespace
}  // namespace device
