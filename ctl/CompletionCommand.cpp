// SPDX-License-Identifier: MIT
// chronelctl __complete (hidden): what the shell completions offer, read from
// the program's own command line, so a completion never offers an option the
// program no longer has nor misses a new one. One line per item, its fields
// separated by tabs:
//
//   command   NAME      DESCRIPTION
//   option    COMMAND   NAME   VALUES   DESCRIPTION
//   argument  COMMAND   NAME
//
// COMMAND is "-" for the options that come before any command (they are
// taken after it too). VALUES is empty for a flag, the choices separated by
// commas for a fixed set (--format: table,csv,json), and "*" for any value.
#include <iostream>

#include "ctl/Commands.h"

namespace ctl {
namespace {

constexpr const char* COMMAND_NAME = "__complete";

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return text;
}

// "TEXT:{table,csv,json}=table" -> "table,csv,json"; "*" when no set is named.
std::string ValuesOf(const CLI::Option& option) {
  if (option.get_expected_min() == 0) return "";
  const std::string type = option.get_type_name();
  const std::size_t open = type.find('{');
  const std::size_t close = type.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return "*";
  return type.substr(open + 1, close - open - 1);
}

void PrintOptions(const CLI::App& command, const std::string& name) {
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional() && !option->nonpositional()) {
      std::cout << "argument\t" << name << '\t' << option->get_name() << '\n';
      continue;
    }
    for (const std::string& longName : option->get_lnames()) {
      std::cout << "option\t" << name << "\t--" << longName << '\t' << ValuesOf(*option) << '\t'
                << OneLine(option->get_description()) << '\n';
    }
  }
}

}  // namespace

void AddCompletionCommand(CLI::App& app, Run& run) {
  CLI::App* command = app.add_subcommand(COMMAND_NAME, "");
  command->group("");  // not listed in the help
  command->callback([&app, &run] {
    PrintOptions(app, "-");
    for (const CLI::App* sub : app.get_subcommands({})) {
      if (sub->get_group().empty()) continue;
      std::cout << "command\t" << sub->get_name() << '\t' << OneLine(sub->get_description()) << '\n';
      PrintOptions(*sub, sub->get_name());
    }
    run.exitCode = 0;
  });
}

}  // namespace ctl
