// SPDX-License-Identifier: MIT
// Which texts name exactly one host, and so may be connected to.
#include "net/DeviceAddress.h"

#include <gtest/gtest.h>

namespace net {
namespace {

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

// Both results are settled before the subnet list is searched, so this machine's real interfaces
// cannot change them.
TEST(DeviceAddressTest, TextThatIsNoAddressIsSaidSo) {
  EXPECT_EQ(CheckDeviceAddress("not an address"), DeviceAddressProblem::NotAnAddress);
  EXPECT_EQ(CheckDeviceAddress("255.255.255.255"), DeviceAddressProblem::Broadcast);
}

}  // namespace
}  // namespace net
