// SPDX-License-Identifier: MIT
#pragma once
// How chronelctl explains itself: `chronelctl help [COMMAND]`, option values
// named as words in every help text (MS, COUNT, ADDRESS), and the nearest
// command or option offered for a mistyped one.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "ctl/Commands.h"

namespace ctl {

// The `help [COMMAND]` command: the program's help, or one command's, as
// --help prints it; an unknown COMMAND is a usage error with a suggestion.
void AddHelpCommand(CLI::App& app, Run& run);

// Names what each option takes as a word ("--timeout MS", "--retries
// COUNT") and states a range in words, in every command's help. Call once
// every command is added.
void NameOptionValues(CLI::App& app);

// The candidate nearest to `word` by edit distance (a swap of two letters
// counts as one edit), when it is near enough to be a typo of it.
std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& candidates);

// For a command line CLI11 refused with extra arguments: "unknown command
// 'serch' (did you mean search?)" or "unknown option --wiat (did you mean
// --wait?)" when something near was meant; empty otherwise.
std::string SuggestionFor(const CLI::App& app);

// The commands a person can name (the hidden ones left out).
std::vector<std::string> CommandNames(const CLI::App& app);

}  // namespace ctl
