// SPDX-License-Identifier: MIT
// chronelctl show: the settings of one or many devices, all read at once.
#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"
#include "ctl/Inventory.h"

namespace ctl {
namespace {

struct ShowArguments {
  TargetArguments target;
  std::string format = "table";
};

// The cells of a row: what the device gave, an address mode no device should
// give shown as its number. Where two devices answered, each value may be
// either one's: none is shown.
std::vector<std::string> GivenCells(const client::SettingsResult& result, bool shared) {
  if (shared) return SettingsCells(std::nullopt);
  std::vector<std::string> cells = SettingsCells(result.given);
  if (result.given && !result.settings) cells[0] = std::to_string(static_cast<unsigned>(result.given->mode));
  return cells;
}

// As search --details says it (SettingsStatus), and besides: "conflict"
// where two devices answered, "unknown value" where every query was answered
// but with a value no device may hold (shown as given).
std::string StatusOf(const client::SettingsResult& result, bool shared) {
  if (shared) return "conflict";
  if (result.given && !result.settings) return "unknown value";
  return SettingsStatus(result.settings, result.error);
}

int RunShow(const GlobalOptions& options, const ShowArguments& arguments) {
  Table table{{"device", "status"}, {}};
  for (std::string& column : SettingsColumns()) table.columns.push_back(std::move(column));
  table.columns.push_back("error");
  Targets targets;
  if (const int status = OpenTargets(options, arguments.target, targets); status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, table, arguments.format);
  }
  const client::ExchangeOptions exchange = ExchangeOptionsFor(options, "reading settings");
  const auto results = client::ReadSettings(*targets.link, targets.peers, exchange);
  // The chain takes the first answer to each query: whether a second device
  // answers at the same address shows only in the MACs heard there.
  std::vector<std::vector<protocol::Mac>> macs(results.size());
  if (!targets.serial) {
    std::vector<client::Peer> answered;
    for (const auto& result : results) {
      if (result.given) answered.push_back(result.peer);
    }
    const auto heard = client::HearMacs(*targets.link, answered, ExchangeOptionsFor(options, "telling devices apart"));
    for (std::size_t i = 0, k = 0; i < results.size(); ++i) {
      if (results[i].given) macs[i] = heard[k++];
    }
  }
  bool allRead = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const bool shared = macs[i].size() > 1;
    std::string error = shared ? client::DescribeSharedAddress(macs[i]) : results[i].error;
    std::vector<std::string> row{targets.names[i], StatusOf(results[i], shared)};
    for (std::string& cell : GivenCells(results[i], shared)) row.push_back(std::move(cell));
    if (shared || !results[i].settings) {
      allRead = false;
      Diagnose(targets.names[i] + ": " + error);
    }
    row.push_back(std::move(error));
    table.rows.push_back(std::move(row));
  }
  WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
  return StatusAfterTalking(targets, allRead ? EXIT_ALL_DONE : EXIT_SOME_FAILED);
}

}  // namespace

void AddShowCommand(CLI::App& app, Run& run) {
  auto arguments = std::make_shared<ShowArguments>();
  CLI::App* command = app.add_subcommand("show", "Read the settings of one or many devices");
  AddTargetOptions(*command, arguments->target, true);
  AddFormatOption(*command, arguments->format);
  command->footer(
      "All devices are asked at once through one socket; each request is sent again after --timeout,\n"
      "up to --retries times. A device that does not answer is reported and the others go on. Every\n"
      "address that answered is asked its MAC once more, for --timeout: when devices with different\n"
      "MACs answer at one address, its row says \"conflict\" and names them (exit status 1).");
  command->callback([&run, arguments] { run.exitCode = RunShow(run.global, *arguments); });
}

}  // namespace ctl
