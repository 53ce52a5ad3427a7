// SPDX-License-Identifier: MIT
#include "ctl/SearchTargets.h"

#include <charconv>

#include "ctl/ExitCodes.h"
#include "ctl/Output.h"
#include "net/DeviceAddress.h"
#include "net/HostAddress.h"
#include "net/LocalInterfaces.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

// Turns the text of --subnet or --sweep into the addresses a search is sent to. ReachFor takes the
// parsed options: it has SearchDestinations parse the range and refuse or expand it, then adds the
// rate and the number of rounds. A parsed range has its host bits cleared, which the later
// arithmetic relies on. Refusals are printed where they are found and travel up as an exit code,
// before anything is sent.
constexpr int LARGEST_SWEEP_PREFIX = 16;  // 65,534 hosts

// Prefix 0 needs its own case, since shifting a 32-bit value by 32 is undefined. A /24 shifts by 8
// and gives 255.255.255.0.
protocol::Ipv4 MaskOf(int prefix) { return prefix == 0 ? 0 : ~protocol::Ipv4{0} << (32 - prefix); }

bool Overlaps(const AddressRange& range, const net::NoDeviceBlock& block) {
  const int common = std::min(range.prefix, block.prefix);
  return (range.network & MaskOf(common)) == (block.network & MaskOf(common));
}

// This machine's own IPv4 addresses: a sweep never asks them.
std::set<protocol::Ipv4> OwnAddresses() {
  std::set<protocol::Ipv4> own;
  std::vector<net::LocalAdapter> adapters;
  int error = 0;
  // Without a list the set is empty, and the sweep then leaves no address out.
  if (net::CollectLocalAdapters(adapters, net::SystemInterfaceList(), &error) != net::AdapterListing::Listed) return own;
  for (const net::LocalAdapter& adapter : adapters) {
    for (const std::string& text : adapter.ipAddresses) {
      if (const auto address = protocol::ParseIpv4(text)) own.insert(*address);
    }
  }
  return own;
}

}  // namespace

std::optional<AddressRange> ParseRange(const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const auto address = protocol::ParseIpv4(std::string_view(text).substr(0, slash));
  int prefix = -1;
  const char* first = text.data() + slash + 1;
  const char* last = text.data() + text.size();
  const auto [end, failure] = std::from_chars(first, last, prefix);
  // from_chars stops at the first character that is no digit without calling it a failure, so
  // `end` must reach the end of the text: "/24x" is refused. It also reads a minus sign, hence the
  // test below zero.
  if (!address || failure != std::errc{} || end != last || first == last || prefix < 0 || prefix > 32) {
    return std::nullopt;
  }
  return AddressRange{*address & MaskOf(prefix), prefix};
}

std::string RangeProblem(const AddressRange& range, bool sweep) {
  const std::string text = protocol::FormatIpv4(range.network) + "/" + std::to_string(range.prefix);
  // The blocks are tested before the size, so a range that fails both is told about the block.
  for (const net::NoDeviceBlock& block : net::NO_DEVICE_BLOCKS) {
    if (Overlaps(range, block)) {
      return text + " reaches into " + block.kind + " (" + block.cidr + "), where no device answers";
    }
  }
  if (sweep && range.prefix < LARGEST_SWEEP_PREFIX) {
    return text + " is larger than a /16; sweep it a /16 or less at a time";
  }
  if (!sweep && range.prefix > 30) return text + " has no directed-broadcast address; sweep it instead";
  return "";
}

std::vector<protocol::Ipv4> SweepAddresses(const AddressRange& range, const std::set<protocol::Ipv4>& own) {
  // Counted in 64 bits because a /0 would hold 2^32 addresses. A /30 has size 4 and yields offsets
  // 1 and 2; a /31 yields 0 and 1, a /32 only 0.
  const std::uint64_t size = std::uint64_t{1} << (32 - range.prefix);
  const bool hasNetworkAndBroadcast = range.prefix <= 30;
  std::vector<protocol::Ipv4> addresses;
  for (std::uint64_t i = hasNetworkAndBroadcast ? 1 : 0; i < (hasNetworkAndBroadcast ? size - 1 : size); ++i) {
    const auto address = static_cast<protocol::Ipv4>(range.network + i);
    if (!own.contains(address)) addresses.push_back(address);
  }
  return addresses;
}

protocol::Ipv4 DirectedBroadcast(const AddressRange& range) { return range.network | ~MaskOf(range.prefix); }

int SearchDestinations(const std::string& subnet, const std::string& sweep, std::vector<protocol::Ipv4>& destinations) {
  if (subnet.empty() && sweep.empty()) return EXIT_ALL_DONE;
  const bool sweeping = !sweep.empty();
  const std::string& text = sweeping ? sweep : subnet;
  const char* option = sweeping ? "--sweep" : "--subnet";
  const auto range = ParseRange(text);
  if (!range) {
    Diagnose(std::string(option) + " '" + text + "' is not a range (ADDRESS/PREFIX, e.g. 198.19.1.0/24)");
    return EXIT_BAD_USAGE;
  }
  if (const std::string problem = RangeProblem(*range, sweeping); !problem.empty()) {
    Diagnose(std::string(option) + ": " + problem + "; nothing was sent");
    return EXIT_BAD_USAGE;
  }
  if (!sweeping) {
    destinations = {DirectedBroadcast(*range)};
    return EXIT_ALL_DONE;
  }
  destinations = SweepAddresses(*range, OwnAddresses());
  if (destinations.empty()) {
    Diagnose("--sweep " + text + ": no host address of the range is left to ask (only this machine's own)");
    return EXIT_BAD_USAGE;
  }
  return EXIT_ALL_DONE;
}

}  // namespace ctl

namespace ctl {

void AddReachOptions(CLI::App& command, ReachArguments& arguments) {
  auto* subnet = command.add_option("--subnet", arguments.subnet,
                                    "Send the search to this subnet's directed-broadcast address (CIDR, e.g. "
                                    "198.19.1.0/24), for routers that forward it");
  command.add_option("--sweep", arguments.sweep,
                     "Send the search to every host address of this range (CIDR, at most a /16), answers merged")
      ->excludes(subnet);
  command.add_option("--rate", arguments.rate, "Search datagrams a second at most, from all local addresses together (a sweep)")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  // The check refuses an explicit 0, so a 0 in the field can only mean that the option was not
  // given; ReachFor then picks the number of rounds.
  command.add_option("--repeat", arguments.repeat,
                     "Searches to send, spaced over --wait, answers merged (default 1; a sweep: 1 + --retries, "
                     "asking again only the addresses that did not answer)")
      ->check(CLI::Range(1, 100));
}

int ReachFor(const GlobalOptions& options, const ReachArguments& arguments, SearchReach& reach) {
  if (const int status = SearchDestinations(arguments.subnet, arguments.sweep, reach.destinations);
      status != EXIT_ALL_DONE) {
    return status;
  }
  reach.rate = arguments.rate;
  // --repeat wins when given; otherwise a sweep with 2 retries makes 3 rounds and any other search
  // one.
  reach.rounds = arguments.repeat > 0 ? arguments.repeat : arguments.sweep.empty() ? 1 : 1 + options.retries;
  return EXIT_ALL_DONE;
}

}  // namespace ctl
