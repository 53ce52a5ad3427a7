// SPDX-License-Identifier: MIT
#pragma once
// What `chronelctl doctor` checks, one function per cause of a search that
// finds nothing. A check that finds a cause says "problem" and names the
// fix; the doctor must never say "ok" while a search would fail.

#include <optional>
#include <string>
#include <vector>

#include "ctl/FirewallRules.h"
#include "ctl/Session.h"
#include "net/LocalInterfaces.h"

namespace ctl {

struct Check {
  std::string name, status, detail;  // status: ok, warning, problem or skipped
};

Check AddressesCheck(const std::vector<net::LocalIpv4Address>& addresses);
// Two interfaces with addresses in one subnet: a broadcast leaves by one.
Check SubnetsCheck(const std::vector<net::LocalIpv4Address>& addresses);
// `replies`: what a search from here needs let in, for the fix it proposes.
Check FirewallCheck(const SearchReplies& replies);
// What a search sends from and hears: the subnets of `addresses`, and
// `localPort` (--local-port) or, when it is 0, the system's ephemeral range
// as `portRange` reads ("32768\t60999", from ip_local_port_range).
SearchReplies SearchRepliesFor(const std::vector<net::LocalIpv4Address>& addresses, std::uint16_t localPort,
                               const std::string& portRange);
// `all` and each interface's rp_filter, as read; the stricter one counts.
struct ReversePathSetting {
  std::string interfaceName;
  int value = 0;
};
Check ReversePathCheck(std::optional<int> all, const std::vector<ReversePathSetting>& interfaces);
// `granted`: what the kernel lets a search socket's received data use.
Check ReceiveBufferCheck(int granted);
Check LocalPortCheck(std::uint16_t port);
Check LoopbackCheck(const GlobalOptions& options);

// Every check, on this machine as it is now.
std::vector<Check> RunDoctorChecks(const GlobalOptions& options);

}  // namespace ctl
