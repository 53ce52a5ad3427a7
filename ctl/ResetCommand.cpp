// SPDX-License-Identifier: MIT
// chronelctl reset: the factory reset, only when confirmed with --yes.
#include "ctl/Changes.h"
#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"

namespace ctl {
namespace {

// Sends a factory reset to one device, over UDP or a serial line, and prints the outcome as a
// one-row table. The callback set up at the end runs RunReset once the command line is parsed: it
// looks for the confirmation, opens the target, stops if several MACs answer at a network address,
// and only then sends. Each stage before the sending can end the command early.
struct ResetArguments {
  TargetArguments target;
  bool yes = false;
  std::string format = "table";
};

int RunReset(const GlobalOptions& options, const ResetArguments& arguments) {
  if (!arguments.yes) {
    Diagnose("a factory reset returns every setting of the device to the factory's, and it may then answer on "
             "another address; nothing was sent: add --yes to confirm");
    return EXIT_BAD_USAGE;
  }
  Table table{{"device", "acknowledgement", "error"}, {}};
  Targets targets;
  if (const int status = OpenTargets(options, arguments.target, targets); status != EXIT_ALL_DONE) {
    return EndWithoutResults(status, table, arguments.format);
  }
  const client::Change reset = client::FactoryReset();
  const client::ExchangeOptions exchange = ExchangeOptionsFor(options, "resetting");
  // Two devices answering at one address would both take the reset, or either.
  if (!targets.serial) {
    // One peer goes in, so one list of MACs comes out. An empty list goes on to the reset; only
    // two or more stop it.
    const auto macs = client::HearMacs(*targets.link, {targets.peers[0]}, exchange)[0];
    if (macs.size() > 1) {
      const std::string why = client::DescribeSharedAddress(macs) + "; nothing was sent";
      Diagnose(targets.names[0] + ": " + why);
      table.rows.push_back({targets.names[0], client::DescribeAcknowledgement(client::Acknowledgement::NotSent), why});
      WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
      return EXIT_SOME_FAILED;
    }
  }
  const auto result = client::Configure(*targets.link, {{targets.peers[0], {reset}}}, exchange)[0];
  const Verdict verdict = Judge(reset, result.changes[0], false, nullptr);
  if (!verdict.ok) Diagnose(targets.names[0] + ": " + verdict.detail);
  table.rows.push_back(
      {targets.names[0], client::DescribeAcknowledgement(result.changes[0].acknowledgement), verdict.detail});
  WriteTable(stdout, table, *ParseFormat(arguments.format), ColourWanted());
  // A serial line lost on the way overrides the verdict, even a good one.
  return StatusAfterTalking(targets, verdict.ok ? EXIT_ALL_DONE : EXIT_SOME_FAILED);
}

}  // namespace

void AddResetCommand(CLI::App& app, Run& run) {
  // Held by shared_ptr because the parser fills it and the callback reads it after this function
  // has returned.
  auto arguments = std::make_shared<ResetArguments>();
  CLI::App* command = app.add_subcommand("reset", "Return a device to its factory settings (needs --yes)");
  // false allows one DEVICE at most, so index 0 is the whole target in RunReset.
  AddTargetOptions(*command, arguments->target, false);
  command->add_flag("--yes", arguments->yes, "Confirm the reset; without it nothing is sent");
  AddFormatOption(*command, arguments->format);
  command->callback([&run, arguments] { run.exitCode = RunReset(run.global, *arguments); });
}

}  // namespace ctl
