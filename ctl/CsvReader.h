// SPDX-License-Identifier: MIT
#pragma once
// CSV as spreadsheets write it (RFC 4180): cells split by commas (or by
// another separator, such as the ';' of spreadsheets that write a decimal
// comma), a cell in double quotes may hold separators, line breaks and
// doubled quotes; records end
// with LF or CR LF; a UTF-8 byte-order mark at the start is dropped. Lines
// that start with the comment character are skipped whole.
//
// Debian's CSV readers did not fit: the C one reports no line numbers and
// knows no comments, the C++ one fixes the column count at compile time.

#include <string>
#include <string_view>
#include <vector>

#include "posix/Result.h"

namespace ctl {

struct CsvRecord {
  int line = 0;                     // where the record starts, from 1
  std::vector<std::string> cells;   // unquoted, doubled quotes made single
};

// The records; a quote left open at the end is a failure naming its line.
posix::Result<std::vector<CsvRecord>> ReadCsv(std::string_view text, char comment, char separator = ',');

}  // namespace ctl
