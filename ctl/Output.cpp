// SPDX-License-Identifier: MIT
#include "ctl/Output.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ctl/TerminalText.h"

namespace ctl {
namespace {

std::string CsvCell(const std::string& raw) {
  const std::string cell = TerminalText(raw);
  if (cell.find_first_of(",\"") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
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
    if (word == text) return colour;
  }
  return nullptr;
}

bool IsStatusColumn(const std::string& column) {
  return column == "status" || column == "result" || column == "acknowledgement" || column == "verified";
}

std::string TextTable(const Table& raw, bool colour) {
  Table table = raw;
  for (auto& row : table.rows) {
    for (std::string& cell : row) cell = TerminalText(cell);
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
      out += paint ? std::string(paint) + cell + "\033[0m" : cell;
      if (!last) out += std::string(widths[i] - cell.size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    text += out + "\n";
  };
  std::vector<std::string> header;
  for (const std::string& column : table.columns) {
    std::string upper = column;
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
    for (std::size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + CsvCell(cells[i]);
    text += "\n";
  };
  line(table.columns);
  for (const auto& row : table.rows) line(row);
  return text;
}

// Columns that hold a whole number (how often a device answered, a plan's
// line), written as a JSON number.
bool IsNumberColumn(const std::string& column) { return column == "count" || column == "line"; }

std::string JsonTable(const Table& table) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& row : table.rows) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const std::string cell = i < row.size() ? row[i] : "";
      if (IsNumberColumn(table.columns[i]) && !cell.empty()) {
        object[table.columns[i]] = std::stoi(cell);
      } else if (table.columns[i] == "conflict") {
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

void WriteTable(std::FILE* out, const Table& table, Format format, bool colour) {
  const std::string text = format == Format::Table ? TextTable(table, colour) : TableText(table, format);
  std::fputs(text.c_str(), out);
  std::fflush(out);
}

bool ColourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) && (noColour == nullptr || *noColour == '\0');
}

void Diagnose(const std::string& message) {
  std::fprintf(stderr, "chronelctl: %s\n", TerminalText(message).c_str());
}

}  // namespace ctl
