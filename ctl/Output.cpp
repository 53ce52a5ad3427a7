// SPDX-License-Identifier: MIT
#include "ctl/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ctl/ExitCodes.h"
#include "ctl/TerminalText.h"

namespace ctl {
namespace {

// Renders a table as aligned text, CSV or JSON, and sees to it that lost output is noticed.
// WriteTable picks the renderer, writes and flushes, and leaves the reason of the first failure in
// firstOutputError. FinishOutput reads that value when the command ends, so it must come after all
// other output: it closes standard output and turns a success status into a failing one if
// anything was lost. Text and CSV cells pass through TerminalText before they are measured or
// quoted, while JSON relies on its own escaping. WriteFile stands apart and reports its failure
// directly to its caller.
std::string CsvCell(const std::string& raw) {
  const std::string cell = TerminalText(raw);
  // Line breaks need no test here, since control bytes were escaped above.
  if (cell.find_first_of(",\"") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    // A quote inside a quoted cell is doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Words that say how a device fared, and the colour they get on a terminal.
const char* ColourOf(const std::string& word) {
  static const std::pair<const char*, const char*> COLOURS[] = {
      {"ok", "\033[32m"},      {"done", "\033[32m"},       {"success", "\033[32m"}, {"holds", "\033[32m"},
      {"unchanged", "\033[32m"}, {"pending", "\033[33m"}, {"would change", "\033[33m"},
      {"takes effect after restart", "\033[33m"}, {"warning", "\033[33m"},
      {"failed", "\033[31m"},  {"failure", "\033[31m"},    {"no answer", "\033[31m"}, {"not found", "\033[31m"},
      {"differs", "\033[31m"}, {"problem", "\033[31m"},
  };
  for (const auto& [text, colour] : COLOURS) {
    // The whole cell must match: "failed" is coloured, a longer text that begins with it is not.
    if (word == text) return colour;
  }
  return nullptr;
}

// Limits colour to the columns that hold a verdict, so a name that happens to be "ok" in another
// column stays plain.
bool IsStatusColumn(const std::string& column) {
  return column == "status" || column == "result" || column == "acknowledgement" || column == "verified";
}

// The errors are said on standard error, one line per row, by the command
// that has them: in a table on the same terminal they would be said twice.
constexpr const char* ERROR_COLUMN = "error";

std::string TextTable(const Table& raw, bool colour) {
  if (raw.rows.empty()) return "";
  Table table;
  // Places of the shown columns in the raw table. Leaving one out shifts those after it: device,
  // error, status gives {0, 2}, and status cells are still fetched from place 2.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < raw.columns.size(); ++i) {
    if (raw.columns[i] == ERROR_COLUMN) continue;
    kept.push_back(i);
    table.columns.push_back(raw.columns[i]);
  }
  for (const auto& row : raw.rows) {
    std::vector<std::string>& cells = table.rows.emplace_back();
    // Escaping happens before the widths are taken, because it can make a cell longer. A row that
    // is too short is filled up with empty cells.
    for (std::size_t i : kept) cells.push_back(i < row.size() ? TerminalText(row[i]) : "");
  }
  std::vector<std::size_t> widths;
  for (const std::string& column : table.columns) widths.push_back(column.size());
  for (const auto& row : table.rows) {
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  auto line = [&](const std::vector<std::string>& cells, bool header) {
    std::string out;
    for (std::size_t i = 0; i < widths.size(); ++i) {
      const std::string cell = i < cells.size() ? cells[i] : "";
      const bool last = i + 1 == widths.size();
      const char* paint = !header && colour && IsStatusColumn(table.columns[i]) ? ColourOf(cell) : nullptr;
      if (paint != nullptr) out.append(paint);
      out.append(cell);
      if (paint != nullptr) out.append("\033[0m");
      // The padding is worked out from the cell and not from out, so colour codes do not upset the
      // alignment. "ok" in a column 9 wide gets 9 - 2 + 2 = 9 spaces. The width is at least the
      // cell's size, so the unsigned subtraction cannot wrap.
      if (!last) out.append(widths[i] - cell.size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    text.append(out);
    text += '\n';
  };
  std::vector<std::string> header;
  for (const std::string& column : table.columns) {
    std::string upper = column;
    // The unsigned char matters: toupper is undefined for a negative char.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    header.push_back(upper);
  }
  line(header, true);
  for (const auto& row : table.rows) line(row, false);
  return text;
}

std::string CsvTable(const Table& table) {
  std::string text;
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i != 0) text += ',';
      text.append(CsvCell(cells[i]));
    }
    text += '\n';
  };
  // Written even when there are no rows, so a program reading the output always finds the columns.
  line(table.columns);
  for (const auto& row : table.rows) line(row);
  return text;
}

// Columns that hold a whole number (how often a device answered, a plan's
// line), written as a JSON number.
bool IsNumberColumn(const std::string& column) { return column == "count" || column == "line"; }

std::string JsonTable(const Table& table) {
  // The ordered kind keeps the keys in column order; plain nlohmann::json would sort them by name.
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& row : table.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const std::string cell = i < row.size() ? row[i] : "";
      // An empty number cell goes on to become null, as stoi throws on an empty text. It also
      // throws on one that does not begin with a number, so these columns must hold digits.
      if (IsNumberColumn(table.columns[i]) && !cell.empty()) {
        object[table.columns[i]] = std::stoi(cell);
      } else if (table.columns[i] == "conflict") {
        // Everything but "yes", an empty cell included, becomes false.
        object[table.columns[i]] = cell == "yes";
      } else {
        object[table.columns[i]] = cell.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(cell);
      }
    }
    array.push_back(std::move(object));
  }
  // A text from the system need not be UTF-8 (an interface name may hold
  // any byte); such a byte becomes U+FFFD, so the output always parses.
  return array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::optional<Format> ParseFormat(const std::string& text) {
  if (text == "table") return Format::Table;
  if (text == "csv") return Format::Csv;
  if (text == "json") return Format::Json;
  return std::nullopt;
}

std::string TableText(const Table& table, Format format) {
  switch (format) {
    case Format::Table: return TextTable(table, false);
    case Format::Csv: return CsvTable(table);
    case Format::Json: return JsonTable(table);
  }
  return "";
}

namespace {

// The reason of the first write to standard output that failed (an errno);
// 0 while none has.
int firstOutputError = 0;

bool NoteFailure(bool failed) {
  // Only the first reason is kept, since later failures tend to follow from it. EIO stands in when
  // errno says nothing, because 0 would mean that no write failed.
  if (failed && firstOutputError == 0) firstOutputError = errno != 0 ? errno : EIO;
  return failed;
}

}  // namespace

bool WriteTable(std::FILE* out, const Table& table, Format format, bool colour) {
  const std::string text = format == Format::Table ? TextTable(table, colour) : TableText(table, format);
  // Cleared so that an errno left by some earlier call is not reported as the reason.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Without the flush, a full disk might show only when the buffer is written out later.
  const bool flushed = std::fflush(out) == 0;
  return !NoteFailure(!written || !flushed || std::ferror(out) != 0);
}

int FinishOutput(int status) {
  errno = 0;
  // ferror stays set once a write has failed, so this also catches output that did not go through
  // WriteTable.
  NoteFailure(std::fflush(stdout) != 0 || std::ferror(stdout) != 0);
  errno = 0;
  // Closing can be what brings a write error to light. Nothing may use stdout after this.
  NoteFailure(std::fclose(stdout) != 0);
  if (firstOutputError == 0) return status;
  Diagnose(std::string("cannot write the output to standard output: ") + std::strerror(firstOutputError) +
           "; what was printed is incomplete");
  // A command that had already failed keeps its own status.
  return status == EXIT_ALL_DONE ? EXIT_SOME_FAILED : status;
}

posix::Status WriteFile(const std::string& path, const std::string& text) {
  // "w" empties an existing file at once, so a failure further on leaves it cut short. "e" keeps
  // the descriptor from programs started by this one.
  std::FILE* file = std::fopen(path.c_str(), "we");
  if (file == nullptr) return posix::Failed{"cannot open " + path + ": " + std::strerror(errno)};
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // Saved now, because fclose below can change errno.
  const int writeError = errno != 0 ? errno : EIO;
  errno = 0;
  // Closed even after a failed write, so the file is not left open.
  const bool closed = std::fclose(file) == 0;
  if (!written) return posix::Failed{"cannot write " + path + ": " + std::strerror(writeError)};
  if (!closed) return posix::Failed{"cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO)};
  return posix::Done{};
}

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  // An empty NO_COLOR counts as unset.
  return isatty(STDOUT_FILENO) && (noColour == nullptr || *noColour == '\0');
}

void Diagnose(const std::string& message) {
  // Escaping turns a line break within the message into visible text, so the message stays on one
  // line.
  std::fprintf(stderr, "chronelctl: %s\n", TerminalText(message).c_str());
}

}  // namespace ctl
