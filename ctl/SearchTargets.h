// SPDX-License-Identifier: MIT
#pragma once
// Where a search goes beyond the local segment: `--subnet CIDR` sends it to
// that subnet's directed-broadcast address (for routers that forward one),
// `--sweep CIDR` to every host address of the range. Both send only into the
// range given, and refuse what is no range of devices (loopback, multicast,
// reserved, "this network"); a sweep refuses more than a /16.

#include <CLI/CLI.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/Client.h"
#include "ctl/Session.h"

namespace ctl {

// How a search is sent: where, how fast, in how many rounds (see
// client::SearchSchedule).
struct SearchReach {
  std::vector<protocol::Ipv4> destinations;  // empty: the limited broadcast
  int rate = 0;                            // datagrams a second; 0: no limit
  int rounds = 1;
};

struct AddressRange {
  protocol::Ipv4 network = 0;  // host bits cleared
  int prefix = 0;
};

// "198.19.1.0/24" (host bits may be set: they are ignored). nullopt when not a range.
std::optional<AddressRange> ParseRange(const std::string& text);

// Why a range is refused for a subnet search or a sweep; empty when it is not.
std::string RangeProblem(const AddressRange& range, bool sweep);

// Every host address of the range: without its network and broadcast
// addresses (a /31 and a /32 have none) and without `own`.
std::vector<protocol::Ipv4> SweepAddresses(const AddressRange& range, const std::set<protocol::Ipv4>& own);

// The directed-broadcast address of the range.
protocol::Ipv4 DirectedBroadcast(const AddressRange& range);

// --subnet, --sweep, --rate and --repeat, on search and apply.
struct ReachArguments {
  std::string subnet, sweep;
  int rate = 1000;
  int repeat = 0;  // 0: not given
};
void AddReachOptions(CLI::App& command, ReachArguments& arguments);

// The reach those options ask for. Says why not on standard error and
// gives EXIT_BAD_USAGE for a bad or refused range, else EXIT_ALL_DONE.
int ReachFor(const GlobalOptions& options, const ReachArguments& arguments, SearchReach& reach);

// The destinations of `--subnet` or `--sweep` (both empty: none, the plain
// broadcast). Says why not on standard error and gives EXIT_BAD_USAGE for a
// bad or refused range, else EXIT_ALL_DONE.
int SearchDestinations(const std::string& subnet, const std::string& sweep, std::vector<protocol::Ipv4>& destinations);

}  // namespace ctl
