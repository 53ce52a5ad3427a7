// SPDX-License-Identifier: MIT
// Which texts name exactly one host, and so may be connected to.
#include "net/DeviceAddress.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct ParseCase {
  const char* text;
  std::optional<std::uint32_t> value;
};

TEST(DeviceAddressTest, ParsesOnlyStrictDottedDecimal) {
  const ParseCase cases[] = {
      {"198.18.0.10", 0xC612000Au},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"001.002.003.004", 0x01020304u},
      {"", std::nullopt},
      {"198.18.0", std::nullopt},
      {"198.18.0.10.1", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1..2.3", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"0x1.2.3.4", std::nullopt},
      {"-1.2.3.4", std::nullopt},
      {"COM3", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseDottedIPv4(c.text), c.value) << '"' << c.text << '"';
}

TEST(DeviceAddressTest, RefusesEveryAddressThatReachesMoreThanOneHost) {
  const std::vector<std::uint32_t> subnets = {0xC61200FFu /* 198.18.0.255 */};
  const struct {
    std::uint32_t address;
    DeviceAddressProblem problem;
  } cases[] = {
      {0xC612000Au, DeviceAddressProblem::None},             // 198.18.0.10
      {0xC6120000u, DeviceAddressProblem::None},             // network address: a host may use it
      {0xDFFFFFFFu, DeviceAddressProblem::None},             // 223.255.255.255, last unicast
      {0x00000000u, DeviceAddressProblem::Unspecified},      // 0.0.0.0
      {0xFFFFFFFFu, DeviceAddressProblem::Broadcast},        // 255.255.255.255
      {0xE0000001u, DeviceAddressProblem::Multicast},        // 224.0.0.1
      {0xEFFFFFFAu, DeviceAddressProblem::Multicast},        // 239.255.255.250
      {0xF0000001u, DeviceAddressProblem::Multicast},        // 240.0.0.1, reserved
      {0xC61200FFu, DeviceAddressProblem::SubnetBroadcast},  // 198.18.0.255
  };
  for (const auto& c : cases) EXPECT_EQ(CheckDeviceAddress(c.address, subnets), c.problem) << std::hex << c.address;
}

TEST(DeviceAddressTest, TextThatIsNoAddressIsSaidSo) {
  EXPECT_EQ(CheckDeviceAddress("not an address"), DeviceAddressProblem::NotAnAddress);
  EXPECT_EQ(CheckDeviceAddress("255.255.255.255"), DeviceAddressProblem::Broadcast);
}

}  // namespace
}  // namespace net
