// SPDX-License-Identifier: MIT
#pragma once
// Whether a host firewall lets a search reply in. A reply to a broadcast is
// not "established" to connection tracking (the request went to the
// broadcast address, the reply comes from a device's own address), so an
// input chain that drops by default and accepts only established traffic
// drops every reply while the search itself leaves.
//
// Rules are read as `nft list ruleset` prints them (which shows the rules of
// iptables-nft too) or as `iptables-save` prints them.

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// What a search needs let in, and no more: UDP from port 23 of the devices'
// subnets to the local port a search sends from. A rule on source port 23
// alone would let anyone reach any local UDP service by sending from 23.
struct SearchReplies {
  std::vector<std::string> sources;             // the devices' subnets, "198.18.0.0/24"; none: from anywhere
  std::uint16_t firstPort = 0, lastPort = 0;    // the local ports a search may send from; 0: any
};

struct FirewallVerdict {
  enum class Kind { Open, RepliesDropped, Unsure } kind = Kind::Open;
  std::string chain;  // the chain that drops them ("inet filter input")
  std::string fix;    // a command that lets them in, as SearchReplies says
};

FirewallVerdict JudgeNftRuleset(const std::string& ruleset, const SearchReplies& replies);
FirewallVerdict JudgeIptablesSave(const std::string& rules, const SearchReplies& replies);

}  // namespace ctl
