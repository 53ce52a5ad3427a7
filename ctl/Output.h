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

#include "posix/Result.h"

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
// words when `colour` is set (only ever for a terminal). False when it could
// not be written; FinishOutput then says so and fails the command.
//
// The text table is for a person: it leaves out the "error" column, as every
// command says each row's error on standard error, and a table with no rows
// is not written at all (a header alone tells nothing). CSV and JSON are for
// programs and always hold every column, and the header or [] when empty.
bool WriteTable(std::FILE* out, const Table& table, Format format, bool colour);
std::string TableText(const Table& table, Format format);

// Ends a command's output: flushes and closes standard output. When anything
// written to it was lost (a full disk, /dev/full, a closed pipe), says what
// failed and gives a failing status (1, or `status` when that already is
// one); otherwise gives `status`.
int FinishOutput(int status);

// Writes `text` to the file at `path` (created or emptied), checked up to
// and including its close; a failure says what failed, with the system's
// reason.
posix::Status WriteFile(const std::string& path, const std::string& text);

// Whether standard output is a terminal that may get colour (NO_COLOR unset).
bool ColourWanted();

// One line on standard error, prefixed "chronelctl: ".
void Diagnose(const std::string& message);

}  // namespace ctl
