// SPDX-License-Identifier: MIT
// Which answers of a search are two devices claiming one address.
#include <gtest/gtest.h>

#include "ctl/Conflicts.h"

namespace ctl {
namespace {

constexpr client::Ipv4 LOCAL_A = 0xC6120001u, LOCAL_B = 0xC6120002u;
constexpr client::Ipv4 TEN = 0xC612000Au, ELEVEN = 0xC612000Bu, FIFTY = 0xC6120032u;
const client::Mac MAC_A{2, 0, 0, 0, 0, 0xA}, MAC_B{2, 0, 0, 0, 0, 0xB};

InventoryEntry Heard(client::Ipv4 device, client::Ipv4 source, client::Ipv4 local = LOCAL_A,
                     std::optional<client::Mac> mac = std::nullopt) {
  return InventoryEntry{client::SearchAnswer{device, source, local, 1}, std::nullopt, "", mac};
}

TEST(ConflictsTest, TwoDevicesClaimingOneAddressAreFlaggedAndOneDeviceHeardTwiceIsNot) {
  const struct {
    const char* what;
    std::vector<InventoryEntry> inventory;
    std::vector<bool> flags;
  } cases[] = {
      {"two devices, two addresses", {Heard(TEN, TEN), Heard(ELEVEN, ELEVEN)}, {false, false}},
      {"one device heard from two local addresses", {Heard(TEN, TEN, LOCAL_A), Heard(TEN, TEN, LOCAL_B)}, {false, false}},
      {"one address from two sources", {Heard(FIFTY, TEN), Heard(FIFTY, ELEVEN), Heard(TEN, TEN)}, {true, true, false}},
      {"one source, two MACs", {Heard(TEN, TEN, LOCAL_A, MAC_A), Heard(TEN, TEN, LOCAL_A, MAC_B)}, {true, true}},
      {"one source, one MAC read twice", {Heard(TEN, TEN, LOCAL_A, MAC_A), Heard(TEN, TEN, LOCAL_B, MAC_A)}, {false, false}},
      {"one source, MAC heard once and not read once", {Heard(TEN, TEN, LOCAL_A, MAC_A), Heard(TEN, TEN, LOCAL_B)}, {false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ConflictFlags(c.inventory), c.flags) << c.what;
  EXPECT_EQ(Claimants({Heard(TEN, TEN, LOCAL_A, MAC_B), Heard(TEN, ELEVEN), Heard(TEN, TEN, LOCAL_A, MAC_A)}, TEN),
            (std::vector<std::string>{"198.18.0.10 (02:00:00:00:00:0A)", "198.18.0.10 (02:00:00:00:00:0B)", "198.18.0.11"}));
}

}  // namespace
}  // namespace ctl
