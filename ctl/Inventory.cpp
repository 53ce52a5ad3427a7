// SPDX-License-Identifier: MIT
#include "ctl/Inventory.h"

#include <cstring>
#include <algorithm>
#include <map>
#include <set>

#include "ctl/ExitCodes.h"
#include "net/DeviceAddress.h"
#include "net/LocalInterfaces.h"
#include "protocol/Settings.h"
#include "protocol/SettingsTable.h"

namespace ctl {

// Chooses the local addresses a search leaves from, runs the search and turns its answers into
// inventory entries. SearchSources comes first and fills the list that TakeInventory searches
// from. TakeInventory makes one entry per answer, then, over a single link, reads settings if
// asked and splits the entries of a source where several MACs were heard. Settings must be in
// place before the split, because it uses the MAC in them to decide whose they are. The functions
// at the end turn an entry's settings, MAC and error into table cells, in the order of the
// settings table.
int SearchSources(const std::string& from, bool all, std::vector<client::SearchSource>& sources) {
  if (!from.empty()) {
    std::vector<net::LocalIpv4Address> named;
    // A failure goes back with the status ResolveFrom gave, and sources is left as it was.
    if (const int status = ResolveFrom(from, true, named); status != EXIT_ALL_DONE) return status;
    for (const net::LocalIpv4Address& local : named) sources.push_back(client::SearchSource{local.address, local.interfaceName});
    return EXIT_ALL_DONE;
  }
  std::vector<net::LocalIpv4Address> addresses;
  int error = 0;
  if (!net::ListLocalIpv4Addresses(addresses, &error)) {
    Diagnose(std::string("cannot list the local addresses: ") + std::strerror(error));
    return EXIT_NO_NETWORK;
  }
  for (const net::LocalIpv4Address& local : addresses) {
    if (local.address != 0) sources.push_back(client::SearchSource{local.address, local.interfaceName});
  }
  // This test and the next count what is in sources, so the caller must pass it in empty.
  if (sources.empty()) {
    Diagnose("no interface but loopback has an IPv4 address: nothing to search from (chronelctl doctor explains)");
    return EXIT_NO_NETWORK;
  }
  // Addresses are counted, not interfaces: one interface with two addresses is refused as well.
  // sources is already filled by then, so a caller must go by the status.
  if (!all && sources.size() > 1) {
    Diagnose("this machine has several addresses: choose one with --from ADDR, or use --all (see chronelctl adapters)");
    return EXIT_BAD_USAGE;
  }
  return EXIT_ALL_DONE;
}

namespace {

// How the exchange begins the error of a device that stayed silent ("no
// answer to query mode after 3 tries"), and the status word of one.
constexpr const char* NO_ANSWER = "no answer";

// One query chain per answering address, from any local address.
void ReadEverySettings(client::Link& link, const GlobalOptions& options, std::vector<InventoryEntry>& inventory) {
  // Maps each source to its place in peers, so an address heard several times is read once.
  // Sources A, B, A give peers {A, B}, and the third entry takes result 0 like the first.
  std::map<protocol::Ipv4, std::size_t> peerIndex;
  std::vector<client::Peer> peers;
  for (const InventoryEntry& entry : inventory) {
    const protocol::Ipv4 source = entry.answer.source;
    if (peerIndex.emplace(source, peers.size()).second) peers.push_back({source, options.devicePort});
  }
  const auto results = client::ReadSettings(link, peers, ExchangeOptionsFor(options, "reading settings"));
  for (InventoryEntry& entry : inventory) {
    // Relies on results standing in the order of peers. The lookup cannot miss, as the loop above
    // entered every source.
    const client::SettingsResult& result = results[peerIndex[entry.answer.source]];
    entry.settings = result.settings;
    entry.error = result.error;
    if (entry.settings) entry.mac = entry.settings->mac;
  }
}

// Where two or more MACs were heard from one source, each of its entries
// becomes one per device. Only one device's settings were read (whichever
// answered first); the others are known by their MAC alone. A source with
// one MAC gives it to its entries that have none. One pass over the
// inventory, however many sources were asked.
void SplitByMac(std::vector<InventoryEntry>& inventory, const std::map<protocol::Ipv4, std::vector<protocol::Mac>>& macsOf) {
  std::vector<InventoryEntry> split;
  split.reserve(inventory.size());
  for (InventoryEntry& entry : inventory) {
    const auto found = macsOf.find(entry.answer.source);
    // With no MAC heard, the entry passes through unchanged.
    if (found == macsOf.end() || found->second.empty()) {
      split.push_back(std::move(entry));
      continue;
    }
    const std::vector<protocol::Mac>& macs = found->second;
    if (macs.size() == 1) {
      // A MAC already taken from the settings is kept.
      if (!entry.mac) entry.mac = macs[0];
      split.push_back(std::move(entry));
      continue;
    }
    for (const protocol::Mac& mac : macs) {
      // A copy, as the entry is needed again for the next MAC. Two entries of one source with two
      // MACs become four.
      InventoryEntry device = entry;
      device.mac = mac;
      // With MACs M1 and M2 heard and settings read from M1, the M1 entry keeps them while the M2
      // entry loses them and gets the error. An entry without settings keeps whatever error it
      // had.
      if (device.settings && device.settings->mac != mac) {
        device.settings.reset();
        device.error = "shares " + protocol::FormatIpv4(entry.answer.source) +
                       " with another device; its settings cannot be read apart";
      }
      split.push_back(std::move(device));
    }
  }
  inventory = std::move(split);
}

}  // namespace

int TakeInventory(const GlobalOptions& options, const std::vector<client::SearchSource>& sources, int waitMs,
                  std::size_t expected, bool details, std::vector<InventoryEntry>& inventory,
                  const SearchReach& reach) {
  client::SearchRequest request;
  request.sources = sources;
  request.devicePort = options.devicePort;
  request.localPort = options.localPort;
  request.wait = std::chrono::milliseconds(waitMs);
  request.expected = expected;
  request.destinations = reach.destinations;
  request.rate = reach.rate;
  request.rounds = reach.rounds;
  // An empty destination list still counts as one destination for the progress display.
  request.progress = SearchProgressFor(options, std::max<std::size_t>(1, reach.destinations.size()), reach.rounds,
                                       reach.rate, sources.size(), request.wait);
  if (options.trace) request.trace = TraceToStandardError;
  std::vector<client::SearchAnswer> answers;
  if (const posix::Status searched = client::Search(request, answers); !searched) {
    DiagnoseOpenFailure(options, searched.Why());
    return EXIT_NO_NETWORK;
  }
  for (const client::SearchAnswer& answer : answers) {
    // Settings, error and MAC start empty; the steps below fill them in. Entries are appended, so
    // what the inventory held before stays.
    inventory.push_back(InventoryEntry{answer, std::nullopt, "", std::nullopt});
  }
  // A source heard more than once may be one device repeating itself, or two
  // devices that share its address: their MACs tell them apart.
  std::vector<client::Peer> repeated;
  std::set<protocol::Ipv4> asked;
  for (const client::SearchAnswer& answer : answers) {
    // The set keeps each source to one request, even when several of its answers were repeated.
    if (answer.count > 1 && asked.insert(answer.source).second) repeated.push_back({answer.source, options.devicePort});
  }
  // No link is opened unless there is something to ask: settings of at least one answer, or MACs
  // of a repeated source.
  if ((!details || answers.empty()) && repeated.empty()) return EXIT_ALL_DONE;

  std::unique_ptr<client::Link> link;
  // On failure here the inventory already holds the answers, without settings.
  if (const int status = OpenUdp(options, "", link); status != EXIT_ALL_DONE) return status;
  // Must run before SplitByMac: it assigns results by source address, so run afterwards it would
  // give every split entry the same settings and MAC.
  if (details) ReadEverySettings(*link, options, inventory);
  if (!repeated.empty()) {
    const auto macs = client::HearMacs(*link, repeated, ExchangeOptionsFor(options, "telling devices apart"));
    std::map<protocol::Ipv4, std::vector<protocol::Mac>> macsOf;
    // macs[i] belongs to repeated[i]. The addresses in repeated are distinct, so emplace drops
    // none.
    for (std::size_t i = 0; i < repeated.size(); ++i) macsOf.emplace(repeated[i].address, macs[i]);
    SplitByMac(inventory, macsOf);
  }
  return EXIT_ALL_DONE;
}

std::vector<std::string> SettingsColumns() {
  std::vector<std::string> columns;
  // SettingsCells walks the same table, which keeps each cell under its column.
  for (const protocol::SettingInfo& setting : protocol::SETTINGS) columns.push_back(setting.column);
  return columns;
}

std::vector<std::string> SettingsCells(const std::optional<protocol::Settings>& settings,
                                       const std::optional<protocol::Mac>& heardMac) {
  std::vector<std::string> cells;
  for (const protocol::SettingInfo& setting : protocol::SETTINGS) {
    // The MAC that was heard wins over the one in the settings, and is shown even when there are
    // none.
    if (heardMac && setting.field == protocol::SettingField{&protocol::Settings::mac}) {
      cells.push_back(protocol::FormatMac(*heardMac));
    } else {
      cells.push_back(settings ? protocol::SettingText(setting, *settings) : "");
    }
  }
  return cells;
}

std::string SettingsStatus(const std::optional<protocol::Settings>& settings, const std::string& error) {
  if (settings) return "ok";
  // "no answer to query mode after 3 tries" becomes "no answer"; an error with another beginning,
  // or an empty one, becomes "failed".
  return error.starts_with(NO_ANSWER) ? NO_ANSWER : "failed";
}

}  // namespace ctl
