// SPDX-License-Identifier: MIT
#pragma once
// Every result chronelctl prints goes through here, as a table of named
// columns: an aligned text table, CSV, or JSON (an array of objects).
// Machine output goes to standard output only; diagnostics use Diagnose.
// Table and CSV cells and diagnostics show control bytes escaped
// (TerminalText.h); JSON escapes them by its own rules.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

enum class Format { Table, Csv, Json };

// "table", "csv", "json".
std::optional<Format> ParseFormat(const std::string& text);

// In JSON a "count" cell is a number and a "conflict" cell ("yes"/"no") a
// boolean; every other cell is a string, or null when empty.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // one cell per column; "" for nothing
};

// Writes the table. Table format colours the "status" / "result" column
// words when `colour` is set (only ever for a terminal).
void WriteTable(std::FILE* out, const Table& table, Format format, bool colour);
std::string TableText(const Table& table, Format format);

// Whether standard output is a terminal that may get colour (NO_COLOR unset).
bool ColourWanted();

// One line on standard error, prefixed "chronelctl: ".
void Diagnose(const std::string& message);

}  // namespace ctl
