// SPDX-License-Identifier: MIT
#include "ctl/CsvReader.h"

namespace ctl {
namespace {

// Reads CSV text in one pass, with an index that moves only forward and a line count that also
// follows line breaks inside quoted cells. Each turn of the outer loop skips a comment line or
// fills one record; the inner loop adds to the record's last cell until a line break or the end of
// the text.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

}  // namespace

posix::Result<std::vector<CsvRecord>> ReadCsv(std::string_view text, char comment, char separator) {
  if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
  std::vector<CsvRecord> records;
  std::size_t at = 0;
  int line = 1;
  while (at < text.size()) {
    // Tested only where a record starts, so the comment character later in a line is data.
    if (text[at] == comment) {
      const std::size_t end = text.find('\n', at);
      at = end == std::string_view::npos ? text.size() : end + 1;
      ++line;
      continue;
    }
    CsvRecord record{line, {""}};
    bool ended = false;
    while (at < text.size() && !ended) {
      std::string& cell = record.cells.back();
      const char c = text[at];
      const bool onlyBlanksSoFar = cell.find_first_not_of(" \t") == std::string::npos;
      if (c == '"' && onlyBlanksSoFar) {
        // A quoted cell: up to the quote that is not doubled.
        const int opened = line;
        // Drops the blanks before the opening quote, which are not part of the cell.
        cell.clear();
        ++at;
        while (true) {
          if (at >= text.size()) {
            return posix::Failed{"line " + std::to_string(opened) + ": a quoted cell is never closed"};
          }
          if (text[at] == '"') {
            if (at + 1 < text.size() && text[at + 1] == '"') {
              cell += '"';
              at += 2;
              continue;
            }
            ++at;
            break;
          }
          if (text[at] == '\n') ++line;
          cell += text[at++];
        }
      } else if (c == separator) {
        record.cells.emplace_back();
        ++at;
      } else if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
        // A CR with no LF after it does not get here and stays in the cell.
        at += c == '\r' ? 2 : 1;
        ++line;
        ended = true;
      } else {
        cell += c;
        ++at;
      }
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace ctl
