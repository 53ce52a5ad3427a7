// SPDX-License-Identifier: MIT
// chronelctl search: one discovery broadcast (or several, or one to a
// subnet's directed broadcast, or a sweep of a range), every answer listed
// (folded with a count), optionally with each device's settings.
#include "client/UdpLink.h"
#include "ctl/Commands.h"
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

int RunSearch(const GlobalOptions& options, const SearchArguments& arguments) {
  std::vector<client::SearchSource> sources;
  if (const int status = SearchSources(arguments.from, arguments.all, sources); status != EXIT_ALL_DONE) return status;
  SearchReach reach;
  if (const int status = ReachFor(options, arguments.reach, reach); status != EXIT_ALL_DONE) return status;
  std::vector<InventoryEntry> inventory;
  if (const int status =
          TakeInventory(options, sources, arguments.waitMs, arguments.expected, arguments.details, inventory, reach);
      status != EXIT_ALL_DONE) {
    return status;
  }
  Table table{{"device", "source", "local", "count"}, {}};
  if (arguments.details) table.columns.insert(table.columns.end(), {"status", "mode", "ip", "mask", "gateway", "mac", "error"});
  bool allRead = true;
  for (const InventoryEntry& entry : inventory) {
    std::vector<std::string> row{client::FormatIpv4(entry.answer.device), client::FormatIpv4(entry.answer.source),
                                 client::FormatIpv4(entry.answer.local), std::to_string(entry.answer.count)};
    if (arguments.details) {
      row.push_back(entry.settings ? "ok" : "no answer");
      for (std::string& cell : SettingsCells(entry.settings)) row.push_back(std::move(cell));
      row.push_back(entry.error);
      allRead = allRead && entry.settings.has_value();
      if (!entry.settings) Diagnose(client::FormatIpv4(entry.answer.source) + ": " + entry.error);
    }
    table.rows.push_back(std::move(row));
  }
  WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
  if (inventory.empty()) Diagnose("no device answered the search");
  return !inventory.empty() && allRead ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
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
      "sweep skips the range's network and broadcast addresses and this machine's own.");
  command->callback([&run, arguments] { run.exitCode = RunSearch(run.global, *arguments); });
}

}  // namespace ctl
