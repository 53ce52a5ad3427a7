// SPDX-License-Identifier: MIT
#include "ctl/Plan.h"

#include <algorithm>

#include "ctl/CsvReader.h"
#include "net/DeviceAddress.h"
#include "net/HostAddress.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool Blank(const CsvRecord& record) { return record.cells.size() == 1 && Trim(record.cells[0]).empty(); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

constexpr const char* COLUMNS[] = {"device", "mode", "ip", "mask", "gateway"};

// Fills one row from its cells; gives the reason when a cell is bad.
std::string FillRow(const std::vector<std::string>& header, const std::vector<std::string>& cells, PlanRow& row) {
  for (std::size_t i = header.size(); i < cells.size(); ++i) {
    if (!Trim(cells[i]).empty()) return "more cells than columns";  // empty ones are a spreadsheet's padding
  }
  for (std::size_t i = 0; i < std::min(cells.size(), header.size()); ++i) {
    const std::string& column = header[i];
    const std::string cell = Trim(cells[i]);
    if (cell.empty()) continue;
    if (column == "device") {
      row.deviceText = cell;
      row.mac = protocol::ParseMac(cell);
      if (!row.mac) row.address = protocol::ParseIpv4(cell);
      if (!row.mac && !row.address) return "device '" + cell + "' is neither a MAC nor an IPv4 address";
    } else if (column == "mode") {
      row.wanted.mode = protocol::ModeFromName(Lower(cell));
      if (!row.wanted.mode) return "mode '" + cell + "' is not static or dhcp";
    } else {
      const auto value = column == "mask" ? net::ParseMask(cell) : protocol::ParseIpv4(cell);
      if (!value && column == "mask") return "mask '" + cell + "' is neither a dotted mask nor a prefix length";
      if (!value) return column + " '" + cell + "' is not a dotted IPv4 address";
      (column == "ip" ? row.wanted.ip : column == "mask" ? row.wanted.mask : row.wanted.gateway) = *value;
    }
  }
  if (row.deviceText.empty()) return "no device named";
  return CheckWanted(row.wanted);
}

}  // namespace

std::optional<std::vector<PlanRow>> ParsePlan(const std::string& text, std::vector<std::string>* problems) {
  posix::Result<std::vector<CsvRecord>> read = ReadCsv(text, '#');
  if (!read) {
    problems->push_back(read.Why());
    return std::nullopt;
  }
  std::vector<CsvRecord>& records = *read;
  std::erase_if(records, Blank);
  if (records.empty()) {
    problems->push_back("the plan is empty: it needs a header line such as device,mode,ip,mask,gateway");
    return std::nullopt;
  }
  const std::string headerAt = "line " + std::to_string(records[0].line) + ": ";
  std::vector<std::string> header = records[0].cells;
  while (header.size() > 1 && Trim(header.back()).empty()) header.pop_back();  // a spreadsheet's padding
  for (std::string& cell : header) {
    const std::string column = Lower(Trim(cell));
    if (std::find(std::begin(COLUMNS), std::end(COLUMNS), column) == std::end(COLUMNS)) {
      problems->push_back(headerAt + "unknown column '" + column + "' (device, mode, ip, mask, gateway)");
    }
    cell = column;
  }
  if (std::find(header.begin(), header.end(), "device") == header.end()) {
    problems->push_back(headerAt + "the header names no 'device' column");
  }
  if (!problems->empty()) return std::nullopt;

  // Every bad row is named, so one run shows all that needs fixing.
  std::vector<PlanRow> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    PlanRow row;
    row.line = records[r].line;
    if (const std::string problem = FillRow(header, records[r].cells, row); !problem.empty()) {
      problems->push_back("line " + std::to_string(row.line) + ": " + problem);
      continue;
    }
    rows.push_back(std::move(row));
  }
  if (!problems->empty()) return std::nullopt;
  return rows;
}

}  // namespace ctl
