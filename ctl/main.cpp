// SPDX-License-Identifier: MIT
// chronelctl: the command-line companion of Chronel. Finds devices, reads
// and changes their network settings, and commissions many devices from a
// plan, over UDP or a serial line. Results go to standard output (table,
// CSV or JSON); diagnostics, traces and progress to standard error.
#include <CLI/CLI.hpp>

#include <iostream>

#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"
#include "ctl/Help.h"

#if !defined(CHRONEL_VERSION) || !defined(CHRONEL_JSON_SCHEMA_VERSION)
#error "CHRONEL_VERSION comes from the project's version, CHRONEL_JSON_SCHEMA_VERSION from the output's schema"
#endif

namespace {

constexpr const char* GLOBAL_OPTIONS_NOTE =
    "Global options (--trace, --timeout, --retries, --port, --local-port) may come before or after the command.";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("chronelctl: find Chronel devices, read and change their network settings, commission many at once",
               "chronelctl");
  // -v as Chronel and chronel-device take it: the version.
  app.set_version_flag("-v,--version", std::string("chronelctl ") + CHRONEL_VERSION +
                                        "\nJSON output schema version " + CHRONEL_JSON_SCHEMA_VERSION);
  // At most one command; a missing one is reported after parsing, so that an
  // unknown option is named as such rather than as a missing command.
  app.require_subcommand(0, 1);
  app.fallthrough();
  ctl::Run run;
  ctl::AddGlobalOptions(app, run.global);
  ctl::AddAdaptersCommand(app, run);
  ctl::AddSearchCommand(app, run);
  ctl::AddShowCommand(app, run);
  ctl::AddSetCommand(app, run);
  ctl::AddResetCommand(app, run);
  ctl::AddApplyCommand(app, run);
  ctl::AddDoctorCommand(app, run);
  ctl::AddHelpCommand(app, run);
  ctl::AddCompletionCommand(app, run);
  ctl::NameOptionValues(app);
  for (CLI::App* command : app.get_subcommands({})) {
    const std::string footer = command->get_footer();
    command->footer((footer.empty() ? "" : footer + "\n\n") + GLOBAL_OPTIONS_NOTE + "\n\n" + ctl::EXIT_STATUS_TEXT);
  }
  app.footer(std::string("Run chronelctl help COMMAND (or chronelctl COMMAND --help) for each command's options.\n"
                         "A DEVICE is a unicast IPv4 address; replies are taken only from the device asked.\n\n") +
             ctl::EXIT_STATUS_TEXT);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return ctl::FinishOutput(app.exit(e));  // --help, --version
    // The message may quote an argument: its control bytes are shown escaped.
    const std::string suggestion = ctl::SuggestionFor(app);
    ctl::Diagnose(suggestion.empty() ? e.what() : suggestion);
    std::cerr << "Run with --help for more information.\n";
    return ctl::EXIT_BAD_USAGE;
  }
  if (app.get_subcommands().empty()) {
    std::cerr << "chronelctl: a command is required (adapters, search, show, set, reset, apply, doctor, help)\n"
                 "Run with --help for more information.\n";
    return ctl::EXIT_BAD_USAGE;
  }
  return ctl::FinishOutput(run.exitCode);
}
