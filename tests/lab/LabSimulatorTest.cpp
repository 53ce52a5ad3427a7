// SPDX-License-Identifier: MIT
// The simulator across the lab: one socket in the device namespace answers
// as every device, each from its own address, to broadcasts and unicasts
// sent from the host namespace.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"

namespace {

constexpr std::uint16_t DEVICE_PORT = 23;

std::string AddressInSearchReply(const lab::Datagram& d) {
  if (d.bytes.size() != 11 || d.bytes[1] != protocol::CMD_SEARCH) return "not a search reply";
  return std::to_string(d.bytes[2]) + "." + std::to_string(d.bytes[3]) + "." + std::to_string(d.bytes[4]) + "." +
         std::to_string(d.bytes[5]);
}

// Every datagram that arrives until none has come for a while.
std::vector<lab::Datagram> Collect(lab::UdpTestClient& client, std::chrono::milliseconds quiet) {
  std::vector<lab::Datagram> all;
  for (lab::Datagram d; client.Receive(&d, quiet);) all.push_back(d);
  return all;
}

class LabSimulatorTest : public ::testing::Test {
 protected:
  lab::LabNetwork lab_{3};
};

TEST_F(LabSimulatorTest, EachDeviceAnswersFromItsOwnAddress) {
  CHRONEL_REQUIRE_LAB(lab_);
  // The middle device keeps quiet on searches only.
  ASSERT_TRUE(lab_.StartSimulator({"--fault", "none,dev=" + lab::DeviceAddress(1) + ",cmd=0x1B"})) << lab_.Error();
  std::string error;
  const auto inHost = lab_.EnterHost(&error);
  ASSERT_TRUE(inHost.Entered()) << error;
  lab::UdpTestClient client(lab::HOST_ADDRESS);

  const struct {
    const char* to;
    std::set<std::string> answering;
  } cases[] = {
      {"255.255.255.255", {lab::DeviceAddress(0), lab::DeviceAddress(2)}},
      {"198.18.0.255", {lab::DeviceAddress(0), lab::DeviceAddress(2)}},  // the devices' /24 broadcast
      {"198.18.0.12", {lab::DeviceAddress(2)}},
      {"198.18.0.11", {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.Send(protocol::BuildCommandFrame(protocol::CMD_SEARCH), c.to, DEVICE_PORT));
    std::set<std::string> answered;
    for (const lab::Datagram& d : Collect(client, std::chrono::milliseconds(500))) {
      const std::string address = AddressInSearchReply(d);
      EXPECT_EQ(d.from, address + ":23") << "to " << c.to;
      EXPECT_TRUE(answered.insert(address).second) << address << " answered twice to " << c.to;
    }
    EXPECT_EQ(answered, c.answering) << "to " << c.to;
  }

  // A unicast query reaches its device only, and the log shows both frames.
  ASSERT_TRUE(client.Send(protocol::BuildCommandFrame(protocol::CMD_QUERY_IP), lab::DeviceAddress(1), DEVICE_PORT));
  lab::Datagram reply;
  ASSERT_TRUE(client.Receive(&reply));
  EXPECT_EQ(reply.from, lab::DeviceAddress(1) + ":23");
  EXPECT_EQ(reply.bytes, (std::vector<std::uint8_t>{0x24, 0x11, 198, 18, 0, 11, 0x2A, 'C', 'E', 0x0D, 0x0A}));
  const std::vector<std::string> log = lab_.SimulatorLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[log.size() - 2].find(" rx 198.18.0.1:"), std::string::npos) << log[log.size() - 2];
  EXPECT_NE(log.back().find(" tx 198.18.0.11:23 > 198.18.0.1:"), std::string::npos) << log.back();
}

}  // namespace
