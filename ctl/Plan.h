// SPDX-License-Identifier: MIT
#pragma once
// A commissioning plan: a CSV file with a header line naming its columns
//
//   device,mode,ip,mask,gateway
//   00:1A:2B:3C:4D:5E,static,198.18.0.50,255.255.255.0,198.18.0.1
//   198.18.0.11,dhcp,,,
//
// `device` names a device by its MAC (six hex pairs split by ':' or '-') or
// by its current address; the other columns say what it must end with, an
// empty cell meaning "leave as it is". Columns may come in any order, each
// at most once, and all but `device` may be left out. Blank lines and lines
// starting with '#' are skipped. The file is CSV as spreadsheets write it
// (see CsvReader.h); a header split by ';' instead of ',' (as spreadsheets
// set up for a decimal comma save it) makes ';' the separator of the file.

#include <optional>
#include <string>
#include <vector>

#include "client/Client.h"
#include "ctl/Changes.h"
#include "posix/Result.h"

namespace ctl {

struct PlanRow {
  int line = 0;             // in the file, from 1
  std::string deviceText;   // as written
  std::optional<protocol::Mac> mac;
  std::optional<protocol::Ipv4> address;
  Wanted wanted;
};

// The rows, or nullopt with every problem found (each naming its line) in
// `problems`.
std::optional<std::vector<PlanRow>> ParsePlan(const std::string& text, std::vector<std::string>* problems);

// The largest plan read: some 60,000 rows, far more than one search finds,
// and little enough memory whatever the file holds.
constexpr std::size_t MAX_PLAN_BYTES = 4 * 1024 * 1024;
constexpr const char* MAX_PLAN_TEXT = "4 MiB";

// The text of the plan at `path`: a regular file of at most MAX_PLAN_BYTES.
// A failure says why, with the system's reason where it has one (no such
// file, a directory, no permission); a device, a pipe or a larger file is
// refused without reading it whole.
posix::Result<std::string> ReadPlanFile(const std::string& path);

}  // namespace ctl
