// SPDX-License-Identifier: MIT
// chronelctl search: one discovery broadcast (or several, or one to a
// subnet's directed broadcast, or a sweep of a range), every answer listed
// (folded with a count), optionally with each device's settings. Two devices
// that claim one address are marked and named.
#include <set>

#include "client/UdpLink.h"
#include "ctl/Commands.h"
#include "ctl/Conflicts.h"
#include "ctl/ExitCodes.h"
#include "ctl/Inventory.h"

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
    std::vector<std::string> row{client::FormatIpv4(entry.answer.device), client::FormatIpv4(entry.answer.source),
                                 client::FormatIpv4(entry.answer.local), std::to_string(entry.answer.count),
                                 conflicts[i] ? "yes" : "no"};
    if (details) {
      row.push_back(entry.settings ? "ok" : "no answer");
      for (std::string& cell : SettingsCells(entry.settings, entry.mac)) row.push_back(std::move(cell));
      row.push_back(entry.error);
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

int RunSearch(const GlobalOptions& options, const SearchArguments& arguments) {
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
  const std::vector<bool> conflicts = ConflictFlags(inventory);
  WriteTable(stdout, AnswerTable(inventory, conflicts, arguments.details), format, ColourWanted());

  bool allRead = true;
  std::set<client::Ipv4> named;
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    const InventoryEntry& entry = inventory[i];
    if (arguments.details && !entry.settings && !entry.mac) {
      allRead = false;
      Diagnose(client::FormatIpv4(entry.answer.source) + ": " + entry.error);
    }
    if (conflicts[i] && named.insert(entry.answer.device).second) {
      std::string claimants;
      for (const std::string& name : Claimants(inventory, entry.answer.device)) {
        claimants += (claimants.empty() ? "" : ", ") + name;
      }
      Diagnose("address conflict: " + client::FormatIpv4(entry.answer.device) + " is claimed by " + claimants);
    }
  }
  if (inventory.empty()) Diagnose("no device answered the search");
  return !inventory.empty() && allRead && named.empty() ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
}

}  // namespace

void AddSearchCommand(CLI::App& app, Run& run) {
  auto arguments = std::make_shared<SearchArguments>();
  CLI::App* command = app.add_subcommand("search", "Broadcast one search and list every device that answers");
  auto* from = command->add_option("--from", arguments->from, "Local address to search from (see adapters)");
  command->add_flag("--all", arguments->all, "Search from every local address at once")->excludes(from);
  command->add_option("--wait", arguments->waitMs, "Milliseconds to listen for answers")
      ->check(CLI::Range(1, 600000))
      ->capture_default_str();
  command->add_option("--expect", arguments->expected, "Stop listening as soon as this many answers were heard");
  command->add_flag("--details", arguments->details, "Also read every device's settings (mode, IP, mask, gateway, MAC)");
  AddReachOptions(*command, arguments->reach);
  AddFormatOption(*command, arguments->format);
  command->footer(
      "Each answer is listed once per device address, source and local address, with how often it was heard.\n"
      "Only search replies are taken, from anyone; --details then asks each answering address for its settings.\n"
      "--subnet and --sweep send only into the range given; they refuse 0/8, 127/8, 224/4 and 240/4, and a\n"
      "sweep skips the range's network and broadcast addresses and this machine's own.\n"
      "Two devices that claim one address (answers from different sources, or from one source with different\n"
      "MACs) are marked in the conflict column, named on standard error, and make the exit status 1.");
  command->callback([&run, arguments] { run.exitCode = RunSearch(run.global, *arguments); });
}

}  // namespace ctl
