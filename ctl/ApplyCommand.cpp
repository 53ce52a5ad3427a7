// SPDX-License-Identifier: MIT
// chronelctl apply: batch commissioning from a plan. Search, match each row
// to a device, send only what differs, read back, and report each row as
// done, pending a restart, unchanged, not found or failed (with the error).
// A plan applied a second time finds nothing to change.
#include <map>

#include "ctl/Commands.h"
#include "ctl/Conflicts.h"
#include "ctl/ExitCodes.h"
#include "ctl/Inventory.h"
#include "ctl/Plan.h"
#include "net/HostAddress.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

struct ApplyArguments {
  std::string plan;
  std::string from;
  int waitMs = 1000;
  bool dryRun = false;
  std::string report;
  std::string format = "table";
  ReachArguments reach;
};

struct RowOutcome {
  std::string device;   // the address the row was matched to
  std::string result;   // done, pending, unchanged, would change, not found, failed
  std::string error;    // why a row was not found or failed, as the other commands' "error"
  std::string changes;  // "mask 255.255.0.0; ip 198.18.0.50"
};

// The inventory entry a row names: by MAC; by current address; or, for a
// row that moves a device, a device already at the row's new address.
const InventoryEntry* Match(const PlanRow& row, const std::vector<InventoryEntry>& inventory) {
  for (const InventoryEntry& entry : inventory) {
    if (!entry.settings) continue;
    if (row.mac && entry.settings->mac == *row.mac) return &entry;
    if (row.address && (entry.answer.source == *row.address || entry.settings->address == *row.address)) return &entry;
  }
  if (!row.address) return nullptr;
  for (const InventoryEntry& entry : inventory) {
    if (entry.answer.source == *row.address) return &entry;  // answered, but its settings could not be read
  }
  if (!row.wanted.ip) return nullptr;
  for (const InventoryEntry& entry : inventory) {
    if (entry.settings && entry.settings->address == *row.wanted.ip) return &entry;
  }
  return nullptr;
}

// Why the device a row names cannot be known for sure: its address is
// claimed by more than one device, or its MAC answered from more than one
// address. Empty when the row names one device.
std::string Ambiguity(const PlanRow& row, const Conflicts& conflicts) {
  if (row.address) {
    if (const std::string conflict = conflicts.AddressConflict(*row.address); !conflict.empty()) {
      return conflict + ": name the device by its MAC";
    }
  }
  if (row.mac) {
    if (const std::string conflict = conflicts.MacConflict(*row.mac); !conflict.empty()) {
      return conflict + ": two devices answer with this MAC; name the device by its address";
    }
  }
  return "";
}

// Why a row cannot be applied to a device with `current` settings: an
// address or gateway given without a mask is judged with the device's own
// mask (when it is one), as the plan judged it with a mask given. Empty when
// good.
std::string ProblemWithDevicesMask(const Wanted& wanted, const protocol::Settings& current) {
  if (wanted.mask || (!wanted.ip && !wanted.gateway)) return "";
  if (net::CheckMask(current.mask) != net::MaskProblem::None) return "";
  Wanted judged = wanted;
  judged.mask = current.mask;
  const std::string problem = CheckWanted(judged);
  if (problem.empty()) return "";
  return problem + " (its mask is " + protocol::FormatIpv4(current.mask) + "); nothing was sent to it";
}

std::string ChangesText(const std::vector<client::Change>& changes) {
  std::string text;
  for (const client::Change& change : changes) text += (text.empty() ? "" : "; ") + std::string(FieldName(change.command)) + " " + ValueText(change);
  return text;
}

Table ResultTable(const std::vector<PlanRow>& rows, const std::vector<RowOutcome>& outcomes) {
  Table table{{"line", "device", "matched", "result", "changes", "error"}, {}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    table.rows.push_back({std::to_string(rows[i].line), rows[i].deviceText, outcomes[i].device, outcomes[i].result,
                          outcomes[i].changes, outcomes[i].error});
  }
  return table;
}

int RunApply(const GlobalOptions& options, const ApplyArguments& arguments) {
  const posix::Result<std::string> text = ReadPlanFile(arguments.plan);
  if (!text) {
    Diagnose(text.Why());
    return EXIT_BAD_USAGE;
  }
  std::vector<std::string> problems;
  const auto rows = ParsePlan(*text, &problems);
  if (!rows) {
    for (const std::string& problem : problems) Diagnose(arguments.plan + ": " + problem);
    return EXIT_BAD_USAGE;
  }

  const Table noResults = ResultTable({}, {});
  std::vector<client::SearchSource> sources;
  if (const int status = SearchSources(arguments.from, arguments.from.empty(), sources); status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, noResults, arguments.format);
  }
  std::vector<InventoryEntry> inventory;
  SearchReach reach;
  if (const int status = ReachFor(options, arguments.reach, reach); status != EXIT_ALL_DONE) return status;
  if (const int status = TakeInventory(options, sources, arguments.waitMs, 0, true, inventory, reach);
      status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, noResults, arguments.format);
  }

  // Match rows and work out what each must change; a device is one row's only.
  std::vector<RowOutcome> outcomes(rows->size());
  std::vector<client::ConfigureRequest> requests;
  std::vector<std::size_t> rowOf;  // per request, the row it serves
  std::map<protocol::Ipv4, std::size_t> claimedBy;
  const Conflicts conflicts(inventory);
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const PlanRow& row = (*rows)[i];
    RowOutcome& outcome = outcomes[i];
    // An address, or a MAC, that two devices claim names neither of them for sure.
    if (const std::string ambiguity = Ambiguity(row, conflicts); !ambiguity.empty()) {
      outcome.result = "failed";
      outcome.error = ambiguity;
      continue;
    }
    const InventoryEntry* entry = Match(row, inventory);
    if (entry == nullptr) {
      outcome.result = "not found";
      outcome.error = "no device answering the search has this " + std::string(row.mac ? "MAC" : "address");
      continue;
    }
    outcome.device = protocol::FormatIpv4(entry->answer.source);
    // A change sent to an address two devices answer from may reach either.
    if (const std::vector<std::string> devices = conflicts.DevicesAnsweringFrom(entry->answer.source); devices.size() > 1) {
      outcome.result = "failed";
      outcome.error = "two devices answer from " + outcome.device + ": " + devices[0] + ", " + devices[1] +
                      "; a change sent there may reach either";
      continue;
    }
    if (!entry->settings) {
      outcome.result = "failed";
      outcome.error = "cannot read its settings: " + entry->error;
      continue;
    }
    if (const std::string problem = ProblemWithDevicesMask(row.wanted, *entry->settings); !problem.empty()) {
      outcome.result = "failed";
      outcome.error = problem;
      continue;
    }
    if (const auto [at, added] = claimedBy.emplace(entry->answer.source, i); !added) {
      outcome.result = "failed";
      outcome.error = "the same device as line " + std::to_string((*rows)[at->second].line);
      continue;
    }
    const std::vector<client::Change> changes = ChangesFor(row.wanted, entry->settings);
    outcome.changes = ChangesText(changes);
    if (changes.empty()) {
      outcome.result = "unchanged";
    } else if (arguments.dryRun) {
      outcome.result = "would change";
    } else {
      requests.push_back({{entry->answer.source, options.devicePort}, changes});
      rowOf.push_back(i);
    }
  }

  if (!requests.empty()) {
    std::unique_ptr<client::Link> link;
    if (const int status = OpenUdp(options, arguments.from, link); status != EXIT_ALL_DONE) {
      return EndWithoutResults(status, noResults, arguments.format);
    }
    const client::ExchangeOptions exchange = ExchangeOptionsFor(options, "applying");
    const auto results = client::Configure(*link, requests, exchange);
    std::vector<client::Peer> peers;
    for (const auto& request : requests) peers.push_back(request.peer);
    const auto readBack = client::ReadSettings(*link, peers, exchange);
    for (std::size_t r = 0; r < requests.size(); ++r) {
      RowOutcome& outcome = outcomes[rowOf[r]];
      std::string errors;
      bool pending = false;
      for (std::size_t c = 0; c < requests[r].changes.size(); ++c) {
        const Verdict verdict = Judge(requests[r].changes[c], results[r].changes[c], true, &readBack[r]);
        if (!verdict.ok) errors += (errors.empty() ? "" : "; ") + verdict.detail;
        pending = pending || verdict.verified == "pending";
      }
      outcome.result = !errors.empty() ? "failed" : pending ? "pending" : "done";
      outcome.error = errors;
    }
  }

  const Table table = ResultTable(*rows, outcomes);
  WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const PlanRow& row = (*rows)[i];
    if (!outcomes[i].error.empty()) Diagnose("line " + std::to_string(row.line) + " (" + row.deviceText + "): " + outcomes[i].error);
  }
  if (!arguments.report.empty()) {
    const bool json = arguments.report.size() > 5 && arguments.report.ends_with(".json");
    if (const posix::Status written = WriteFile(arguments.report, TableText(table, json ? Format::Json : Format::Csv));
        !written) {
      Diagnose("the report is lost: " + written.Why());
      return EXIT_SOME_FAILED;
    }
  }
  const bool allGood = std::all_of(outcomes.begin(), outcomes.end(), [](const RowOutcome& outcome) {
    return outcome.result == "done" || outcome.result == "pending" || outcome.result == "unchanged" ||
           outcome.result == "would change";
  });
  return allGood ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
}

}  // namespace

void AddApplyCommand(CLI::App& app, Run& run) {
  auto arguments = std::make_shared<ApplyArguments>();
  CLI::App* command = app.add_subcommand("apply", "Commission many devices from a plan (CSV)");
  command->add_option("PLAN", arguments->plan,
                      std::string("The plan: a CSV file (at most ") + MAX_PLAN_TEXT + ") with a header device,mode,ip,mask,gateway")
      ->required();
  command->add_option("--from", arguments->from, "Local address to search from (default: every local address)");
  command->add_option("--wait", arguments->waitMs, "Milliseconds to listen for search answers")
      ->check(CLI::Range(1, 600000))
      ->capture_default_str();
  command->add_flag("--dry-run", arguments->dryRun, "Say what would change; send no change");
  command->add_option("--report", arguments->report, "Also write the per-row results to FILE (JSON when it ends in .json, else CSV)");
  AddReachOptions(*command, arguments->reach);  // to find devices past a router
  AddFormatOption(*command, arguments->format);
  command->footer(
      "Each row names a device by MAC or by current address, and the settings it must end with (an empty\n"
      "cell leaves that setting as it is). Only what differs is sent; every change is read back.\n"
      "Results per row: done, pending (takes effect when the device restarts), unchanged, would change\n"
      "(--dry-run), not found, failed (with the error).\n"
      "Applying the same plan again changes nothing. A row that names a device by an address two devices\n"
      "claim, or by a MAC two addresses answer with, is refused with both named, and so is a row whose address\n"
      "or gateway, given without a mask, is its subnet's own or broadcast address under the device's mask.\n"
      "The plan is a regular file of at most " + std::string(MAX_PLAN_TEXT) + "; it may come from a spreadsheet (\"CSV UTF-8\":\n"
      "quoted cells, CR LF, a byte-order mark; cells split by ';' when its header is). Each column at most once;\n"
      "every bad line is named before the plan is refused with status 2. Each failed row's error is also said on\n"
      "standard error (the table leaves the error column out; CSV and JSON hold it).");
  command->callback([&run, arguments] { run.exitCode = RunApply(run.global, *arguments); });
}

}  // namespace ctl
