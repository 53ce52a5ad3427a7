// SPDX-License-Identifier: MIT
#include "ctl/Plan.h"

#include <algorithm>
#include <sstream>

#include "net/DeviceAddress.h"

namespace ctl {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(Trim(cell));
  if (!line.empty() && line.back() == ',') cells.push_back("");
  return cells;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

constexpr const char* COLUMNS[] = {"device", "mode", "ip", "mask", "gateway"};

// Fills one row from its cells; gives the reason when a cell is bad.
std::string FillRow(const std::vector<std::string>& header, const std::vector<std::string>& cells, PlanRow& row) {
  if (cells.size() > header.size()) return "more cells than columns";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::string& column = header[i];
    const std::string& cell = cells[i];
    if (cell.empty()) continue;
    if (column == "device") {
      row.deviceText = cell;
      row.mac = ParseMac(cell);
      if (!row.mac) row.address = net::ParseDottedIPv4(cell);
      if (!row.mac && !row.address) return "device '" + cell + "' is neither a MAC nor an IPv4 address";
    } else if (column == "mode") {
      if (Lower(cell) != "dhcp" && Lower(cell) != "static") return "mode '" + cell + "' is not static or dhcp";
      row.wanted.mode = Lower(cell) == "dhcp" ? client::AddressMode::Dhcp : client::AddressMode::Static;
    } else {
      const auto value = net::ParseDottedIPv4(cell);
      if (!value) return column + " '" + cell + "' is not a dotted IPv4 address";
      if (const std::string problem = CheckValue(column.c_str(), *value); !problem.empty()) return problem;
      (column == "ip" ? row.wanted.ip : column == "mask" ? row.wanted.mask : row.wanted.gateway) = *value;
    }
  }
  if (row.deviceText.empty()) return "no device named";
  return "";
}

}  // namespace

std::optional<client::Mac> ParseMac(const std::string& text) {
  if (text.size() != 17) return std::nullopt;
  client::Mac mac{};
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = i * 3;
    if (i > 0 && text[at - 1] != ':' && text[at - 1] != '-') return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = at; k < at + 2; ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
      const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
      if (!digit && !letter) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit ? c - '0' : c - 'a' + 10);
    }
    mac[i] = static_cast<std::uint8_t>(value);
  }
  return mac;
}

std::optional<std::vector<PlanRow>> ParsePlan(const std::string& text, std::string* error) {
  std::vector<PlanRow> rows;
  std::vector<std::string> header;
  std::stringstream stream(text);
  int lineNumber = 0;
  for (std::string line; std::getline(stream, line);) {
    ++lineNumber;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (header.empty()) {
      header = Cells(trimmed);
      for (std::string& column : header) {
        column = Lower(column);
        if (std::find(std::begin(COLUMNS), std::end(COLUMNS), column) == std::end(COLUMNS)) {
          *error = where + "unknown column '" + column + "' (device, mode, ip, mask, gateway)";
          return std::nullopt;
        }
      }
      if (std::find(header.begin(), header.end(), "device") == header.end()) {
        *error = where + "the header names no 'device' column";
        return std::nullopt;
      }
      continue;
    }
    PlanRow row;
    row.line = lineNumber;
    if (const std::string problem = FillRow(header, Cells(trimmed), row); !problem.empty()) {
      *error = where + problem;
      return std::nullopt;
    }
    rows.push_back(std::move(row));
  }
  if (header.empty()) {
    *error = "the plan is empty: it needs a header line such as device,mode,ip,mask,gateway";
    return std::nullopt;
  }
  return rows;
}

}  // namespace ctl
