// SPDX-License-Identifier: MIT
// Where --subnet and --sweep send: the range read, refused, and its hosts.
#include <gtest/gtest.h>

#include "ctl/SearchTargets.h"
#include "net/DeviceAddress.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

// Follows a range from its text to the addresses it sends to: ParseRange reads it, RangeProblem
// says why it is refused, and SweepAddresses or DirectedBroadcast gives the targets. This helper
// and several tests dereference parse results unchecked, so their literals must be well formed.
protocol::Ipv4 A(const char* text) { return *protocol::ParseIpv4(text); }

TEST(SearchTargetsTest, RangesAreReadWithTheirHostBitsCleared) {
  const struct {
    const char* text;
    bool good;
    const char* network;
    int prefix;
  } cases[] = {
      {"198.19.1.0/24", true, "198.19.1.0", 24}, {"198.19.1.77/24", true, "198.19.1.0", 24},
      {"198.18.0.0/15", true, "198.18.0.0", 15}, {"198.19.1.5/32", true, "198.19.1.5", 32},
      {"198.19.1.0", false, "", 0},              {"198.19.1.0/33", false, "", 0},
      {"198.19.1.0/", false, "", 0},             {"198.19.1.0/24x", false, "", 0},
      {"198.19.1/24", false, "", 0},             {"/24", false, "", 0},
  };
  for (const auto& c : cases) {
    const auto range = ParseRange(c.text);
    // Stops the test on a mismatch, before the range is dereferenced below.
    ASSERT_EQ(range.has_value(), c.good) << c.text;
    if (!c.good) continue;
    EXPECT_EQ(range->network, A(c.network)) << c.text;
    EXPECT_EQ(range->prefix, c.prefix) << c.text;
  }
}

TEST(SearchTargetsTest, RefusesWhatIsNoRangeOfDevices) {
  const struct {
    const char* text;
    // Some limits depend on this: a /15 holds 131072 addresses, too many to ask one by one, yet it
    // needs a single broadcast datagram.
    bool sweep;
    const char* mentions;  // empty: accepted
  } cases[] = {
      {"198.19.0.0/16", true, ""},
      {"198.18.0.0/15", true, "larger than a /16"},
      {"198.18.0.0/15", false, ""},  // one datagram to a directed broadcast
      {"127.0.0.0/24", true, "loopback"},
      {"0.0.0.0/16", true, "this network"},
      {"224.0.0.0/24", false, "multicast"},
      {"239.255.255.0/24", true, "multicast"},
      {"240.0.0.0/16", true, "reserved"},
      {"255.255.255.255/32", true, "reserved"},
      {"0.0.0.0/0", false, "this network"},  // covers them all
      {"126.0.0.0/7", false, "loopback"},    // 126/8 and 127/8
      {"198.19.1.4/31", false, "no directed-broadcast"},
      {"198.19.1.4/31", true, ""},
  };
  for (const auto& c : cases) {
    const std::string problem = RangeProblem(*ParseRange(c.text), c.sweep);
    // An accepted range needs its own exact check, because find("") succeeds on any string and
    // would hide a refusal.
    if (*c.mentions == '\0') {
      EXPECT_EQ(problem, "") << c.text;
    } else {
      EXPECT_NE(problem.find(c.mentions), std::string::npos) << c.text << " gave: '" << problem << "'";
    }
  }
}

TEST(SearchTargetsTest, ASweepAsksEveryHostButTheNetworkTheBroadcastAndItsOwn) {
  const auto hosts = [](const char* text, std::set<protocol::Ipv4> own = {}) {
    std::vector<std::string> out;
    for (protocol::Ipv4 a : SweepAddresses(*ParseRange(text), own)) out.push_back(protocol::FormatIpv4(a));
    return out;
  };
  // A /30 has four addresses; .0 is the network and .3 the broadcast, which leaves two.
  EXPECT_EQ(hosts("198.19.1.0/30"), (std::vector<std::string>{"198.19.1.1", "198.19.1.2"}));
  // A /31 has no network or broadcast address to spare, so both ends are hosts.
  EXPECT_EQ(hosts("198.19.1.4/31"), (std::vector<std::string>{"198.19.1.4", "198.19.1.5"}));
  EXPECT_EQ(hosts("198.19.1.9/32"), (std::vector<std::string>{"198.19.1.9"}));
  EXPECT_EQ(hosts("198.19.1.0/29", {A("198.19.1.2"), A("198.19.2.2")}),
            (std::vector<std::string>{"198.19.1.1", "198.19.1.3", "198.19.1.4", "198.19.1.5", "198.19.1.6"}));
  // 65536 addresses less the network and the broadcast.
  EXPECT_EQ(SweepAddresses(*ParseRange("198.19.0.0/16"), {}).size(), 65534u);
  EXPECT_EQ(DirectedBroadcast(*ParseRange("198.19.1.0/24")), A("198.19.1.255"));
  // The 17 host bits reach into the second field, so 18 becomes 19.
  EXPECT_EQ(DirectedBroadcast(*ParseRange("198.18.0.0/15")), A("198.19.255.255"));
}

}  // namespace
}  // namespace ctl
