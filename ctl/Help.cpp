// SPDX-License-Identifier: MIT
#include "ctl/Help.h"

#include <algorithm>
#include <iostream>
#include <regex>

#include "ctl/ExitCodes.h"
#include "ctl/Output.h"

namespace ctl {
namespace {

// What each option takes, as the help names it. One table for every
// command: an option of the same name takes the same kind of value.
struct ValueWord {
  // Written with its two leading dashes; NameValuesOf cuts them off before it asks CLI11.
  const char* option;
  const char* word;
};
constexpr ValueWord VALUE_WORDS[] = {
    {"--timeout", "MS"},     {"--wait", "MS"},         {"--retries", "COUNT"},
    {"--expect", "COUNT"},   {"--repeat", "COUNT"},    {"--rate", "RATE"},
    {"--port", "PORT"},      {"--local-port", "PORT"}, {"--from", "ADDRESS|INTERFACE"},
    {"--subnet", "CIDR"},    {"--sweep", "CIDR"},      {"--serial", "PORT[:BAUD]"},
    {"--ip", "ADDRESS"},     {"--mask", "MASK"},       {"--gateway", "ADDRESS"},
    {"--report", "FILE"},    {"--format", "FORMAT"},     {"--in-flight", "COUNT"},
    {"--min-timeout", "MS"}, {"--max-timeout", "MS"},
};

// CLI11 names a range "INT in [1 - 60000]"; the help says "(1 to 60000)".
void RangeInWords(CLI::Option& option) {
  // The two groups catch the bounds: "[1 - 60000]" gives "1" and "60000".
  static const std::regex RANGE(R"(\[(\S+) - (\S+)\])");
  // The loop has no bound of its own: get_validator throws OptionNotFound for an index past the
  // last validator, and that ends it.
  for (int i = 0;; ++i) {
    CLI::Validator* validator = nullptr;
    try {
      validator = option.get_validator(i);
    } catch (const CLI::OptionNotFound&) {
      return;
    }
    // The match keeps iterators into this string, so it must be a named copy that lives until the
    // bounds are used below.
    const std::string described = validator->get_description();
    std::smatch bounds;
    if (!std::regex_search(described, bounds, RANGE)) continue;
    // CLI11 adds a validator's description to the type name, so the range would otherwise show
    // twice. With the description gone, a second pass finds no range and adds nothing.
    validator->description("");
    option.description(option.get_description() + " (" + bounds[1].str() + " to " + bounds[2].str() + ")");
  }
}

void NameValuesOf(CLI::App& command) {
  for (CLI::Option* option : command.get_options()) {
    // An option that has a dashed name as well as a positional one is not skipped: it still gets
    // its word.
    if (option->get_positional() && !option->nonpositional()) {
      option->type_name("");  // "DEVICE", not "DEVICE TEXT"
      continue;
    }
    for (const ValueWord& entry : VALUE_WORDS) {
      // CLI11 keeps long names without dashes, hence the substr(2). An option that matches no
      // entry keeps the type name it had.
      if (option->check_lname(std::string(entry.option).substr(2))) option->type_name(entry.word);
    }
    RangeInWords(*option);
  }
}

// Edits that turn one text into the other: insertions, deletions,
// replacements, and a swap of two neighbours, each counting one.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
  // column 0 stand for an empty text, which costs one edit per character.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours steps back two in both texts. For "wiat" and "wait", d[3][3] becomes
      // d[1][1] + 1 = 1, where two replacements would make it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

std::vector<std::string> LongOptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    // get_lnames gives the names bare; the dashes go back on so that they compare with words as
    // typed.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

}  // namespace

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The empty filter asks for every subcommand that was added; without an argument CLI11 would
  // give only those parsed from the command line. An empty group is how CLI11 hides a command.
  for (const CLI::App* command : app.get_subcommands({})) {
    if (!command->get_group().empty()) names.push_back(command->get_name());
  }
  return names;
}

std::optional<std::string> Nearest(const std::string& word, const std::vector<std::string>& candidates) {
  // Up to one edit in a short word, two in a longer one: more is no typo.
  const std::size_t allowed = word.size() <= 5 ? 1 : 2;
  std::optional<std::string> nearest;
  // Starting one above the limit lets the strict comparison accept a distance equal to it: "serch"
  // may differ by 1, best starts at 2, and "search" at distance 1 passes.
  std::size_t best = allowed + 1;
  for (const std::string& candidate : candidates) {
    const std::size_t distance = EditDistance(word, candidate);
    // Being strict, it keeps the earlier candidate on a tie.
    if (distance < best) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

std::string SuggestionFor(const CLI::App& app) {
  // True includes what the chosen subcommand could not place, not just the program's own
  // leftovers.
  const std::vector<std::string> extras = app.remaining(true);
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  std::vector<std::string> options = LongOptionNames(app);
  if (!chosen.empty()) {
    const std::vector<std::string> own = LongOptionNames(*chosen[0]);
    options.insert(options.end(), own.begin(), own.end());
  }
  for (const std::string& extra : extras) {
    if (!extra.starts_with("--")) continue;
    // "--wiat=5" is compared as "--wiat". Without '=' find gives npos and the whole word is kept.
    // The dashes count towards the length in Nearest, so this one may differ by two edits.
    const std::string name = extra.substr(0, extra.find('='));
    if (const auto near = Nearest(name, options)) return "unknown option " + name + " (did you mean " + *near + "?)";
  }
  // Once a command was recognised, a leftover word is one argument too many and not a mistyped
  // command.
  if (!chosen.empty()) return "";
  for (const std::string& extra : extras) {
    if (extra.starts_with("-")) continue;
    if (const auto near = Nearest(extra, CommandNames(app))) {
      return "unknown command '" + extra + "' (did you mean " + *near + "?)";
    }
    break;  // only the first word can have been meant as the command
  }
  return "";
}

void NameOptionValues(CLI::App& app) {
  NameValuesOf(app);
  for (CLI::App* command : app.get_subcommands({})) NameValuesOf(*command);
}

void AddHelpCommand(CLI::App& app, Run& run) {
  CLI::App* command = app.add_subcommand("help", "Show the help of chronelctl, or of one COMMAND");
  // The callback runs during parsing, after this function has returned, so the text CLI11 writes
  // into is shared with the lambda. app and run are held by reference and must outlive the parse.
  auto topic = std::make_shared<std::string>();
  command->add_option("COMMAND", *topic, "The command to explain");
  command->callback([&app, &run, topic] {
    const CLI::App* explained = &app;
    std::string name = app.get_name();
    if (!topic->empty()) {
      const std::vector<std::string> names = CommandNames(app);
      // Checked before get_subcommand, which throws for a name it does not know. As the list
      // leaves hidden commands out, asking for one of those is answered as unknown too.
      if (std::find(names.begin(), names.end(), *topic) == names.end()) {
        const auto near = Nearest(*topic, names);
        Diagnose("unknown command '" + *topic + "'" + (near ? " (did you mean " + *near + "?)" : ""));
        run.exitCode = EXIT_BAD_USAGE;
        return;
      }
      explained = app.get_subcommand(*topic);
      name += " " + *topic;
    }
    std::cout << explained->get_formatter()->make_help(explained, name, CLI::AppFormatMode::Normal);
    run.exitCode = EXIT_ALL_DONE;
  });
}

}  // namespace ctl
