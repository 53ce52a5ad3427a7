// SPDX-License-Identifier: MIT
// Which answers of a search are two devices claiming one address or one MAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ctl/Conflicts.h"

namespace ctl {
namespace {

// Feeds hand-made search answers to Conflicts and checks which entries it flags and how it words
// each conflict. An address conflict is one claimed address with two sources, or with two MACs
// behind one source; a MAC conflict is one MAC heard from two sources. Hearing the same device
// again through another local address is neither. The last test builds a large inventory to check
// that the judging stays fast.
constexpr protocol::Ipv4 LOCAL_A = 0xC6120001u, LOCAL_B = 0xC6120002u;
constexpr protocol::Ipv4 TEN = 0xC612000Au, ELEVEN = 0xC612000Bu, FIFTY = 0xC6120032u;
constexpr protocol::Ipv4 TWELVE = 0xC612000Cu;
const protocol::Mac MAC_A{2, 0, 0, 0, 0, 0xA}, MAC_B{2, 0, 0, 0, 0, 0xB};

// The first argument is the address claimed, the second the one the answer came from. Leaving out
// the MAC stands for a device whose MAC was not read.
InventoryEntry Heard(protocol::Ipv4 device, protocol::Ipv4 source, protocol::Ipv4 local = LOCAL_A,
                     std::optional<protocol::Mac> mac = std::nullopt) {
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
      {"one MAC from two sources", {Heard(TEN, TEN, LOCAL_A, MAC_A), Heard(ELEVEN, ELEVEN, LOCAL_A, MAC_A), Heard(TWELVE, TWELVE, LOCAL_A, MAC_B)},
       {true, true, false}},
      {"one MAC from one source heard by two local addresses", {Heard(TEN, TEN, LOCAL_A, MAC_A), Heard(TEN, TEN, LOCAL_B, MAC_A)}, {false, false}},
  };
  // Flags run parallel to the inventory, one per entry in the same order.
  for (const auto& c : cases) EXPECT_EQ(Conflicts(c.inventory).Flags(), c.flags) << c.what;
  // The answers go in with MAC_B first and MAC_A last, yet the claimants come out sorted; a
  // claimant with no MAC is shown by its address alone.
  EXPECT_EQ(Conflicts({Heard(TEN, TEN, LOCAL_A, MAC_B), Heard(TEN, ELEVEN), Heard(TEN, TEN, LOCAL_A, MAC_A)}).Claimants(TEN),
            (std::vector<std::string>{"198.18.0.10 (02:00:00:00:00:0A)", "198.18.0.10 (02:00:00:00:00:0B)", "198.18.0.11"}));
}

TEST(ConflictsTest, EachConflictIsDescribedOnce) {
  const Conflicts conflicts({Heard(FIFTY, TEN, LOCAL_A, MAC_A), Heard(FIFTY, ELEVEN, LOCAL_A, MAC_B),
                             Heard(FIFTY, ELEVEN, LOCAL_B, MAC_B), Heard(TWELVE, TWELVE, LOCAL_A, MAC_A)});
  EXPECT_EQ(conflicts.Descriptions(),
            (std::vector<std::string>{
                "address conflict: 198.18.0.50 is claimed by 198.18.0.10 (02:00:00:00:00:0A), 198.18.0.11 (02:00:00:00:00:0B)",
                "MAC conflict: 02:00:00:00:00:0A is claimed by 198.18.0.10, 198.18.0.12"}));
  EXPECT_EQ(conflicts.MacConflict(MAC_A), "02:00:00:00:00:0A is claimed by 198.18.0.10, 198.18.0.12");
  EXPECT_EQ(conflicts.MacConflict(MAC_B), "");
  EXPECT_EQ(conflicts.AddressConflict(TWELVE), "");
  EXPECT_EQ(conflicts.DevicesAnsweringFrom(ELEVEN), (std::vector<std::string>{"198.18.0.11 (02:00:00:00:00:0B)"}));
  EXPECT_TRUE(Conflicts({Heard(TEN, TEN), Heard(ELEVEN, ELEVEN)}).Descriptions().empty());
}

// A device that floods a search with made-up answers (here 95,000 claims
// from one source) beside 5,000 pairs of devices that claim one address:
// judging every answer against every other took minutes; one pass takes a
// blink, even under the sanitizers.
TEST(ConflictsTest, AFloodOfAnswersIsJudgedInOnePass) {
  std::vector<InventoryEntry> inventory;
  // The flood claims 0x0A000000 to 0x0A017317, well apart from the pairs' claims, so it adds no
  // conflict of its own.
  constexpr protocol::Ipv4 FLOODER = 0xC6130001u, FIRST_CLAIM = 0x0A000000u;
  for (protocol::Ipv4 i = 0; i < 95000; ++i) inventory.push_back(Heard(FIRST_CLAIM + i, FLOODER));
  for (protocol::Ipv4 i = 0; i < 5000; ++i) {
    // Each pair gets two sources that no other pair uses: for i = 1 the claim 0xC6120001 comes
    // from 0xC6140002 and 0xC6140003.
    inventory.push_back(Heard(0xC6120000u + i, 0xC6140000u + 2 * i));
    inventory.push_back(Heard(0xC6120000u + i, 0xC6140000u + 2 * i + 1));
  }
  const auto started = std::chrono::steady_clock::now();
  const Conflicts conflicts(inventory);
  const auto took = std::chrono::steady_clock::now() - started;
  // Both halves of the 5,000 pairs are flagged, which gives 10,000, and none of the flood's 95,000
  // entries, since each of its claims has one source. Every pair then yields one description.
  EXPECT_EQ(std::count(conflicts.Flags().begin(), conflicts.Flags().end(), true), 10000);
  EXPECT_EQ(conflicts.Descriptions().size(), 5000u);
  EXPECT_LT(took, std::chrono::seconds(120)) << "a sanity bound only: judging every answer against every other took minutes";
}

}  // namespace
}  // namespace ctl
