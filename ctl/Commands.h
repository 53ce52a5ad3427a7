// SPDX-License-Identifier: MIT
#pragma once
// The chronelctl subcommands, each in its own file: it adds itself to the
// application with its options and help, and on its turn parses what it was
// given, calls the client engine and hands the results to Output.

#include <CLI/CLI.hpp>

#include "ctl/Session.h"

namespace ctl {

struct Run {
  GlobalOptions global;
  int exitCode = 0;
};

void AddAdaptersCommand(CLI::App& app, Run& run);
void AddSearchCommand(CLI::App& app, Run& run);
void AddShowCommand(CLI::App& app, Run& run);
void AddSetCommand(CLI::App& app, Run& run);
void AddResetCommand(CLI::App& app, Run& run);
void AddApplyCommand(CLI::App& app, Run& run);
void AddDoctorCommand(CLI::App& app, Run& run);
// Hidden: the commands and options, for the shell completions.
void AddCompletionCommand(CLI::App& app, Run& run);

}  // namespace ctl
