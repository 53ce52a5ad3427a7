// SPDX-License-Identifier: MIT
#include "ctl/Plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ctl/CsvReader.h"
#include "net/DeviceAddress.h"
#include "net/HostAddress.h"
#include "protocol/Settings.h"

namespace ctl {
namespace {

// Reads a plan of device settings from a CSV file and checks it whole before any of it is used.
// ReadPlanFile yields the text, within a size limit, and ParsePlan turns it into rows. The header
// is checked and brought to lower case first, because FillRow picks the field for each cell by
// comparing with those names. Problems are gathered in the caller's list, and a single one means
// that no rows are returned, so a plan is never taken in part.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A line of nothing but commas has several cells and so is not blank: it reaches FillRow and is
// refused for naming no device.
bool Blank(const CsvRecord& record) { return record.cells.size() == 1 && Trim(record.cells[0]).empty(); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

constexpr const char* COLUMNS[] = {"device", "mode", "ip", "mask", "gateway"};

// Fills one row from its cells; gives the reason when a cell is bad.
std::string FillRow(const std::vector<std::string>& header, const std::vector<std::string>& cells, PlanRow& row) {
  // Looks only at the cells beyond the last column of the header.
  for (std::size_t i = header.size(); i < cells.size(); ++i) {
    if (!Trim(cells[i]).empty()) return "more cells than columns";  // empty ones are a spreadsheet's padding
  }
  // A row may be shorter than the header: the cells it lacks count as empty.
  for (std::size_t i = 0; i < std::min(cells.size(), header.size()); ++i) {
    const std::string& column = header[i];
    const std::string cell = Trim(cells[i]);
    // An empty cell leaves its field unset, which is how a plan says nothing about it.
    if (cell.empty()) continue;
    if (column == "device") {
      row.deviceText = cell;
      row.mac = protocol::ParseMac(cell);
      // Tried only when the cell is no MAC, so a good row has exactly one of mac and address.
      if (!row.mac) row.address = protocol::ParseIpv4(cell);
      if (!row.mac && !row.address) return "device '" + cell + "' is neither a MAC nor an IPv4 address";
    } else if (column == "mode") {
      row.wanted.mode = protocol::ModeFromName(Lower(cell));
      if (!row.wanted.mode) return "mode '" + cell + "' is not static or dhcp";
    } else {
      // Only ip, mask and gateway get this far, because ParsePlan refuses a header with other
      // names. A mask has its own parser, as it may also be a prefix length.
      const auto value = column == "mask" ? net::ParseMask(cell) : protocol::ParseIpv4(cell);
      if (!value && column == "mask") return "mask '" + cell + "' is neither a dotted mask nor a prefix length";
      if (!value) return column + " '" + cell + "' is not a dotted IPv4 address";
      (column == "ip" ? row.wanted.ip : column == "mask" ? row.wanted.mask : row.wanted.gateway) = *value;
    }
  }
  if (row.deviceText.empty()) return "no device named";
  // Checks the fields against each other once all are filled; an empty text means the row is good.
  return CheckWanted(row.wanted);
}

}  // namespace

// problems must not be null and must come in empty: an entry already in it would make a good plan
// fail.
std::optional<std::vector<PlanRow>> ParsePlan(const std::string& text, std::vector<std::string>* problems) {
  posix::Result<std::vector<CsvRecord>> read = ReadCsv(text, '#', ',');
  if (!read) {
    problems->push_back(read.Why());
    return std::nullopt;
  }
  // Blank lines go first, so that the first record left is the header.
  std::erase_if(*read, Blank);
  // A header of one cell that holds ';' was written with ';' between cells.
  if (!read->empty() && (*read)[0].cells.size() == 1 && (*read)[0].cells[0].find(';') != std::string::npos) {
    // Split at commas, "device;mode;ip" is one cell, so the whole text is read again with the
    // other separator.
    read = ReadCsv(text, '#', ';');
    if (!read) {
      problems->push_back(read.Why());
      return std::nullopt;
    }
    std::erase_if(*read, Blank);
  }
  std::vector<CsvRecord>& records = *read;
  if (records.empty()) {
    problems->push_back("the plan is empty: it needs a header line such as device,mode,ip,mask,gateway");
    return std::nullopt;
  }
  // The line number comes from the record, as dropped blank lines make its index differ from its
  // place in the file.
  const std::string headerAt = "line " + std::to_string(records[0].line) + ": ";
  std::vector<std::string> header = records[0].cells;
  while (header.size() > 1 && Trim(header.back()).empty()) header.pop_back();  // a spreadsheet's padding
  for (std::size_t i = 0; i < header.size(); ++i) {
    // Names before i are already in lower case, so "IP" followed by "ip" is found to be a repeat.
    const std::string column = Lower(Trim(header[i]));
    if (std::find(std::begin(COLUMNS), std::end(COLUMNS), column) == std::end(COLUMNS)) {
      problems->push_back(headerAt + "unknown column '" + column +
                          "' (the columns: device, mode, ip, mask, gateway, split by ',' or, when the header is, by ';')");
    } else if (std::find(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(i), column) !=
               header.begin() + static_cast<std::ptrdiff_t>(i)) {
      problems->push_back(headerAt + "column '" + column + "' is given twice: which one counts is not clear");
    }
    header[i] = column;
  }
  if (std::find(header.begin(), header.end(), "device") == header.end()) {
    problems->push_back(headerAt + "the header names no 'device' column");
  }
  // Rows are not looked at under a bad header: their cells could not be matched to columns.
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
  // A header with no rows under it is no problem and gives an empty list, which is not the same as
  // nullopt.
  if (!problems->empty()) return std::nullopt;
  return rows;
}

posix::Result<std::string> ReadPlanFile(const std::string& path) {
  const std::string cannot = "cannot read the plan " + path + ": ";
  // Not blocking: opening a pipe with no writer would wait for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return posix::Failed{cannot + std::strerror(errno)};
  struct stat status {};
  std::string text;
  std::string why;
  // Asks about the open descriptor and not the path, so what is checked is the very file that is
  // read.
  if (fstat(fd, &status) != 0) {
    why = cannot + std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    // Opening a directory for reading succeeds, so it has to be refused here.
    why = cannot + std::strerror(EISDIR);
  } else if (!S_ISREG(status.st_mode)) {
    why = cannot + "it is not a regular file (a plan is a CSV file)";
  } else if (static_cast<std::uintmax_t>(status.st_size) > MAX_PLAN_BYTES) {
    why = cannot + "it is larger than " + MAX_PLAN_TEXT + ", the most a plan may hold";
  } else {
    // Read no more than the limit allows, even from a file that grows meanwhile.
    text.resize(MAX_PLAN_BYTES + 1);
    std::size_t length = 0;
    // The buffer has room for one byte over the limit: filling it proves the file too large. read
    // may give less than asked for, hence the loop.
    while (length < text.size()) {
      const ssize_t got = read(fd, text.data() + length, text.size() - length);
      // A signal interrupted the read before any data came; it is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        why = cannot + std::strerror(errno);
        break;
      }
      if (got == 0) break;
      length += static_cast<std::size_t>(got);
    }
    // Cuts off the zero bytes that the resize put beyond what was read.
    text.resize(length);
    if (why.empty() && length > MAX_PLAN_BYTES) why = cannot + "it is larger than " + MAX_PLAN_TEXT + ", the most a plan may hold";
  }
  // Reached on every path once the file is open. The reason is already text in why, so close
  // cannot disturb it through errno.
  close(fd);
  if (!why.empty()) return posix::Failed{why};
  return text;
}

}  // namespace ctl
