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

int RunShow(const GlobalOptions& options, const ShowArguments& arguments) {
  Table table{{"device", "status"}, {}};
  for (std::string& column : SettingsColumns()) table.columns.push_back(std::move(column));
  table.columns.push_back("error");
  Targets targets;
  if (const int status = OpenTargets(options, arguments.target, targets); status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, table, arguments.format);
  }
  const auto results = client::ReadSettings(*targets.link, targets.peers, ExchangeOptionsFor(options, "reading settings"));
  bool allRead = true;
  for (std::size_t i = 0; i < results.size(); ++i) {
    std::vector<std::string> row{targets.names[i], SettingsStatus(results[i].settings, results[i].error)};
    for (std::string& cell : SettingsCells(results[i].settings)) row.push_back(std::move(cell));
    row.push_back(results[i].error);
    if (!results[i].settings) {
      allRead = false;
      Diagnose(targets.names[i] + ": " + results[i].error);
    }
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
      "up to --retries times. A device that does not answer is reported and the others go on.");
  command->callback([&run, arguments] { run.exitCode = RunShow(run.global, *arguments); });
}

}  // namespace ctl
