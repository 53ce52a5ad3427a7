// SPDX-License-Identifier: MIT
// chronelctl search: one discovery broadcast (or several, or one to a
// subnet's directed broadcast, or a sweep of a range), every answer listed
// (folded with a count), optionally with each device's settings. Two devices
// that claim one address are marked and named.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "ctl/Commands.h"
#include "ctl/Conflicts.h"
#include "ctl/ExitCodes.h"
#include "ctl/Inventory.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

struct SearchArguments {
  std::string from;
  bool all = false;
  int waitMs = 1000;
  std::size_t expected = 0;
  bool details = false;
  std::string format = "table";
  ReachArguments reach;
};

Table AnswerTable(const std::vector<InventoryEntry>& inventory, const std::vector<bool>& conflicts, bool details) {
  Table table{{"device", "source", "local", "count", "conflict"}, {}};
  if (details) {
    table.columns.push_back("status");
    for (std::string& column : SettingsColumns()) table.columns.push_back(std::move(column));
    table.columns.push_back("error");
  }
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    const InventoryEntry& entry = inventory[i];
    std::vector<std::string> row{protocol::FormatIpv4(entry.answer.device), protocol::FormatIpv4(entry.answer.source),
                                 protocol::FormatIpv4(entry.answer.local), std::to_string(entry.answer.count),
                                 conflicts[i] ? "yes" : "no"};
    if (details) {
      row.push_back(SettingsStatus(entry.settings, entry.error));
      for (std::string& cell : SettingsCells(entry.settings, entry.mac)) row.push_back(std::move(cell));
      row.push_back(entry.error);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// The table as a person reads it: the device and its MAC first; the source
// only where an answer came from another address than the one it gives, the
// local address only when several heard answers; then the settings.
// CSV and JSON keep every column.
Table PersonTable(const std::vector<InventoryEntry>& inventory, const std::vector<bool>& conflicts, bool details) {
  const Table full = AnswerTable(inventory, conflicts, details);
  std::set<protocol::Ipv4> locals;
  bool sourceDiffers = false;
  for (const InventoryEntry& entry : inventory) {
    locals.insert(entry.answer.local);
    sourceDiffers = sourceDiffers || entry.answer.source != entry.answer.device;
  }
  std::vector<std::string> shown{"device"};
  if (sourceDiffers) shown.push_back("source");
  if (locals.size() > 1) shown.push_back("local");
  shown.push_back("mac");
  if (details) shown.insert(shown.end(), {"status", "mode", "ip", "mask", "gateway"});
  shown.insert(shown.end(), {"count", "conflict"});
  Table table{shown, {}};
  for (std::size_t i = 0; i < full.rows.size(); ++i) {
    std::vector<std::string> row;
    for (const std::string& column : shown) {
      if (column == "mac" && !details) {
        row.push_back(inventory[i].mac ? protocol::FormatMac(*inventory[i].mac) : "");
        continue;
      }
      const auto at = std::find(full.columns.begin(), full.columns.end(), column);
      row.push_back(full.rows[i][static_cast<std::size_t>(at - full.columns.begin())]);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Without --details a search knows each device by the address it gives;
// for the table a person reads, each answering address is also asked its
// MAC (one query, heard over one timeout).
void HearEveryMac(const GlobalOptions& options, std::vector<InventoryEntry>& inventory) {
  std::vector<client::Peer> peers;
  std::set<protocol::Ipv4> asked;
  for (const InventoryEntry& entry : inventory) {
    if (!entry.mac && asked.insert(entry.answer.source).second) peers.push_back({entry.answer.source, options.devicePort});
  }
  if (peers.empty()) return;
  std::unique_ptr<client::Link> link;
  if (OpenUdp(options, "", link) != EXIT_ALL_DONE) return;
  const auto macs = client::HearMacs(*link, peers, ExchangeOptionsFor(options, "reading MACs"));
  for (InventoryEntry& entry : inventory) {
    const auto at = std::find_if(peers.begin(), peers.end(), [&](const auto& peer) { return peer.address == entry.answer.source; });
    const std::size_t index = static_cast<std::size_t>(at - peers.begin());
    // Two MACs behind one address that answered the search only once: the
    // conflict is not this table's to settle, so no MAC is taken for either.
    if (!entry.mac && at != peers.end() && macs[index].size() == 1) entry.mac = macs[index][0];
  }
}

constexpr const char* NOTHING_HEARD_HINT =
    "ways on: chronelctl doctor checks this machine; devices behind a router: --subnet CIDR (if the router forwards "
    "directed broadcasts) or --sweep CIDR (if it does not); another local address: --from ADDRESS|INTERFACE, or --all";

int RunSearch(const GlobalOptions& options, const SearchArguments& arguments) {
  const auto started = std::chrono::steady_clock::now();
  const Format format = *ParseFormat(arguments.format);
  std::vector<client::SearchSource> sources;
  std::vector<InventoryEntry> inventory;
  SearchReach reach;
  int status = ReachFor(options, arguments.reach, reach);
  if (status != EXIT_ALL_DONE) return status;  // a bad range: usage, nothing sent
  status = SearchSources(arguments.from, arguments.all, sources);
  if (status == EXIT_ALL_DONE) {
    status = TakeInventory(options, sources, arguments.waitMs, arguments.expected, arguments.details, inventory, reach);
  }
  if (status != EXIT_ALL_DONE) return EndWithoutResults(status, AnswerTable({}, {}, arguments.details), arguments.format);
  // The table shows each device's MAC, so it asks for them first; what
  // they tell (one MAC heard from two addresses) then counts as a conflict.
  if (format == Format::Table && !arguments.details) HearEveryMac(options, inventory);
  const Conflicts conflicts(inventory);
  WriteTable(stdout,
             format == Format::Table ? PersonTable(inventory, conflicts.Flags(), arguments.details)
                                     : AnswerTable(inventory, conflicts.Flags(), arguments.details),
             format, ColourWanted());

  bool allRead = true;
  for (const InventoryEntry& entry : inventory) {
    if (arguments.details && !entry.settings && !entry.mac) {
      allRead = false;
      Diagnose(protocol::FormatIpv4(entry.answer.source) + ": " + entry.error);
    }
  }
  for (const std::string& conflict : conflicts.Descriptions()) Diagnose(conflict);
  if (inventory.empty()) {
    Diagnose("no device answered the search");
    Diagnose(NOTHING_HEARD_HINT);
  }
  if (PersonWatches(options)) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "%zu %s in %.1f s\n", inventory.size(), inventory.size() == 1 ? "device" : "devices", took.count());
  }
  return !inventory.empty() && allRead && conflicts.Descriptions().empty() ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
}

}  // namespace

void AddSearchCommand(CLI::App& app, Run& run) {
  auto arguments = std::make_shared<SearchArguments>();
  CLI::App* command = app.add_subcommand("search", "Broadcast one search and list every device that answers");
  auto* from = command->add_option("--from", arguments->from,
                                   "Local address to search from, or an interface (all its addresses); see adapters");
  command->add_flag("--all", arguments->all, "Search from every local address at once")->excludes(from);
  command->add_option("--wait", arguments->waitMs, "Milliseconds to listen for answers")
      ->check(CLI::Range(1, 600000))
      ->capture_default_str();
  command->add_option("--expect", arguments->expected, "Stop listening as soon as this many answers were heard")
      ->check(CLI::Range(1, 1000000));
  command->add_flag("--details", arguments->details,
                    "Also read every device's settings (mode, IP, mask, gateway); its table is about 110 columns wide, "
                    "so on a narrower terminal use --format csv or a pager that does not wrap (less -S)");
  AddReachOptions(*command, arguments->reach);
  AddFormatOption(*command, arguments->format);
  command->footer(
      "Each answer is listed once per device address, source and local address, with how often it was heard.\n"
      "The table shows each device's MAC (asked of it after the search), the source only where it differs from\n"
      "the device's address and the local address only with several; CSV and JSON hold every column.\n"
      "Only search replies are taken, from anyone; --details then asks each answering address for its settings.\n"
      "--subnet and --sweep send only into the range given; they refuse 0/8, 127/8, 224/4 and 240/4, and a\n"
      "sweep skips the range's network and broadcast addresses and this machine's own.\n"
      "Two devices that claim one address (answers from different sources, or from one source with different\n"
      "MACs), or one MAC heard from two addresses, are marked in the conflict column, named on standard error,\n"
      "and make the exit status 1.");
  command->callback([&run, arguments] { run.exitCode = RunSearch(run.global, *arguments); });
}

}  // namespace ctl
