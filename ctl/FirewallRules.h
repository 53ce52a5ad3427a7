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

#include <string>

namespace ctl {

struct FirewallVerdict {
  enum class Kind { Open, RepliesDropped, Unsure } kind = Kind::Open;
  std::string chain;  // the chain that drops them ("inet filter input")
  std::string fix;    // a command that lets them in
};

FirewallVerdict JudgeNftRuleset(const std::string& ruleset);
FirewallVerdict JudgeIptablesSave(const std::string& rules);

}  // namespace ctl
