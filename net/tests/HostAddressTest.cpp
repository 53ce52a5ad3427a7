// SPDX-License-Identifier: MIT
// Which values a device can take as its address and as its mask.
#include "net/HostAddress.h"

#include <gtest/gtest.h>

#include "net/DeviceAddress.h"
#include "protocol/Settings.h"

namespace net {
namespace {

// Checks mask parsing, mask verdicts and address verdicts through tables of readable texts, which
// this helper turns into numbers. It is meant for valid literals: value() throws on a text that
// does not parse, which fails the test instead of comparing a wrong number. Expected values go
// through the same parser as the inputs.
std::uint32_t A(const char* text) { return protocol::ParseIpv4(text).value(); }

TEST(HostAddressTest, OnlyContiguousMasksWithRoomForHostsAreMasks) {
  const struct {
    const char* mask;
    MaskProblem problem;
  } cases[] = {
      {"255.255.255.0", MaskProblem::None},
      {"255.255.0.0", MaskProblem::None},
      {"128.0.0.0", MaskProblem::None},
      {"255.255.255.252", MaskProblem::None},
      {"255.0.255.0", MaskProblem::NotContiguous},
      {"255.255.128.128", MaskProblem::NotContiguous},
      {"0.255.255.0", MaskProblem::NotContiguous},
      {"255.255.255.1", MaskProblem::NotContiguous},
      {"0.0.0.0", MaskProblem::Empty},
      {"255.255.255.254", MaskProblem::NoHosts},
      {"255.255.255.255", MaskProblem::NoHosts},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckMask(A(c.mask)), c.problem) << c.mask;
}

// Dotted as before, or a prefix length as ip and nmcli users write it;
// what the text stands for is judged afterwards, not here.
TEST(HostAddressTest, AMaskIsReadDottedOrAsAPrefixLength) {
  const struct {
    const char* text;
    std::optional<const char*> mask;
  } cases[] = {
      {"255.255.255.0", "255.255.255.0"}, {"255.0.255.0", "255.0.255.0"}, {"24", "255.255.255.0"},
      {"/24", "255.255.255.0"},           {"/16", "255.255.0.0"},         {"8", "255.0.0.0"},
      {"1", "128.0.0.0"},                 {"30", "255.255.255.252"},     {"32", "255.255.255.255"},
      {"0", "0.0.0.0"},                   {"33", std::nullopt},          {"-1", std::nullopt},
      {"/", std::nullopt},                {"", std::nullopt},            {"024", std::nullopt},
      {"24/", std::nullopt},              {"//24", std::nullopt},        {"24x", std::nullopt},
      {"+24", std::nullopt},              {"255.255.255", std::nullopt}, {"/255.255.255.0", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto mask = ParseMask(c.text);
    // ASSERT stops the test on a mismatch, so below it a parsed mask guarantees that c.mask holds
    // a text to dereference.
    ASSERT_EQ(mask.has_value(), c.mask.has_value()) << c.text;
    if (mask) {
      EXPECT_EQ(*mask, A(*c.mask)) << c.text;
    }
  }
}

TEST(HostAddressTest, RefusesAddressesNoHostCanHave) {
  const struct {
    const char* address;
    const char* mask;  // nullptr: unknown
    HostAddressProblem problem;
  } cases[] = {
      {"198.18.0.50", nullptr, HostAddressProblem::None},
      {"1.0.0.0", nullptr, HostAddressProblem::None},
      {"223.255.255.254", nullptr, HostAddressProblem::None},
      {"198.18.0.0", nullptr, HostAddressProblem::None},    // without a mask a subnet is unknown
      {"198.18.0.255", nullptr, HostAddressProblem::None},
      {"0.0.0.0", nullptr, HostAddressProblem::Unspecified},
      {"0.1.2.3", nullptr, HostAddressProblem::ThisNetwork},
      {"255.255.255.255", nullptr, HostAddressProblem::Broadcast},
      {"127.0.0.1", nullptr, HostAddressProblem::Loopback},
      {"127.255.255.254", nullptr, HostAddressProblem::Loopback},
      {"224.1.1.1", nullptr, HostAddressProblem::Multicast},
      {"239.255.255.250", nullptr, HostAddressProblem::Multicast},
      {"240.0.0.1", nullptr, HostAddressProblem::Reserved},
      {"198.18.0.0", "255.255.255.0", HostAddressProblem::SubnetAddress},
      {"198.18.0.255", "255.255.255.0", HostAddressProblem::SubnetBroadcast},
      {"198.18.0.255", "255.255.0.0", HostAddressProblem::None},
      {"198.18.255.255", "255.255.0.0", HostAddressProblem::SubnetBroadcast},
      {"198.18.0.4", "255.255.255.252", HostAddressProblem::SubnetAddress},
      {"198.18.0.5", "255.255.255.252", HostAddressProblem::None},
      {"198.18.0.0", "255.0.255.0", HostAddressProblem::None},  // a bad mask says nothing of the address
  };
  for (const auto& c : cases) {
    // A null mask becomes nullopt, which turns off the subnet checks; it must not reach A, which
    // needs a text.
    const auto mask = c.mask ? std::optional<std::uint32_t>(A(c.mask)) : std::nullopt;
    // Streaming a null char pointer is undefined, hence the empty text in its place.
    EXPECT_EQ(CheckHostAddress(A(c.address), mask), c.problem) << c.address << " " << (c.mask ? c.mask : "");
  }
  // The kind and the block in this sentence come from the NO_DEVICE_BLOCKS row, so rewording that
  // row changes the text expected here.
  EXPECT_EQ(DescribeHostAddressProblem(HostAddressProblem::Loopback, A("127.0.0.1")),
            "127.0.0.1 is a loopback address (127.0.0.0/8), no device's address");
  // The mask has to be passed again for the description: the subnet's address and the 24 are
  // computed from it.
  EXPECT_EQ(DescribeHostAddressProblem(HostAddressProblem::SubnetBroadcast, A("198.18.0.255"), A("255.255.255.0")),
            "198.18.0.255 is the broadcast address of 198.18.0.0/24, no device's");
}

}  // namespace
}  // namespace net
