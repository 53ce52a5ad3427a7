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
// empty cell meaning "leave as it is". Columns may come in any order and all
// but `device` may be left out. Blank lines and lines starting with '#' are
// skipped. The file is CSV as spreadsheets write it (see CsvReader.h).

#include <optional>
#include <string>
#include <vector>

#include "client/Client.h"
#include "ctl/Changes.h"

namespace ctl {

struct PlanRow {
  int line = 0;             // in the file, from 1
  std::string deviceText;   // as written
  std::optional<client::Mac> mac;
  std::optional<client::Ipv4> address;
  Wanted wanted;
};

// The rows, or nullopt with every problem found (each naming its line) in
// `problems`.
std::optional<std::vector<PlanRow>> ParsePlan(const std::string& text, std::vector<std::string>* problems);

}  // namespace ctl
