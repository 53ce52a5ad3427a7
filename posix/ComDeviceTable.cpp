// SPDX-License-Identifier: MIT
#include "posix/ComDeviceTable.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

namespace posix {
namespace {

// Translates between COM numbers and device paths in both directions: paths in three fixed ranges
// are worked out by arithmetic, while other accepted paths go through a pair of maps filled on
// demand. Both lookups try the fixed ranges first and take the mutex only when these give no
// answer. The maps live in memory, so an assigned number lasts no longer than the process. The
// listing of present devices walks the fixed ranges alone and does not touch the maps.
struct FixedRange {
  const char* prefix;  // device path without the index
  unsigned firstCom;
};
// The ranges lie end to end: 1, 65 and 129 are 64 apart, and 129 + 64 is kFirstAssigned. Changing
// one of these means changing the others, or numbers would overlap.
constexpr unsigned kRangeSize = 64;
constexpr FixedRange kFixedRanges[] = {
    {"/dev/ttyS", 1},
    {"/dev/ttyUSB", 65},
    {"/dev/ttyACM", 129},
};
constexpr unsigned kFirstAssigned = 193;

// The two maps mirror each other, so an entry is added to or removed from both while the mutex is
// held.
struct Assigned {
  std::mutex mutex;
  std::map<unsigned, std::string> byNumber;
  std::map<std::string, unsigned> byPath;
};
Assigned& AssignedNumbers() {
  static Assigned assigned;
  return assigned;
}

// A decimal number that is the whole of `text`, without sign or leading zero.
bool ParseIndex(std::string_view text, unsigned& value) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is no digit, so "12a" is caught by the end check; a
  // number too big for unsigned is caught by the error.
  return error == std::errc() && end == text.data() + text.size();
}

bool IsAcceptablePath(const std::string& path) {
  if (!path.starts_with("/dev/") || path.size() == 5) return false;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool IsPresent(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The lowest number not assigned; when all are taken, the lowest whose path
// is gone (a closed pty, a typing mistake), which is given up for reuse.
// 0 when every assigned path is still there.
unsigned FreeNumberLocked(Assigned& assigned) {
  for (unsigned number = kFirstAssigned; number <= kHighestComNumber; ++number) {
    if (!assigned.byNumber.contains(number)) return number;
  }
  for (auto entry = assigned.byNumber.begin(); entry != assigned.byNumber.end(); ++entry) {
    if (IsPresent(entry->second)) continue;
    // The number is copied and the byPath entry erased first, because both read the byNumber entry
    // that the next erase destroys.
    const unsigned number = entry->first;
    assigned.byPath.erase(entry->second);
    assigned.byNumber.erase(entry);
    return number;
  }
  return 0;
}

bool HasUart(unsigned index) {
  // The kernel lists every possible ttyS; only those with a UART type are ports.
  std::ifstream type("/sys/class/tty/ttyS" + std::to_string(index) + "/type");
  int value = 0;
  return type >> value && value != 0;
}

}  // namespace

std::string DevicePathForCom(unsigned number) {
  for (const FixedRange& range : kFixedRanges) {
    // COM70 misses 1..64, falls in 65..128 and becomes index 5, /dev/ttyUSB5. Whether that device
    // exists is not checked.
    if (number >= range.firstCom && number < range.firstCom + kRangeSize) {
      return range.prefix + std::to_string(number - range.firstCom);
    }
  }
  Assigned& assigned = AssignedNumbers();
  std::lock_guard lock(assigned.mutex);
  const auto found = assigned.byNumber.find(number);
  return found == assigned.byNumber.end() ? std::string() : found->second;
}

unsigned ComNumberForDevice(const std::string& devicePath) {
  if (!IsAcceptablePath(devicePath)) return 0;
  for (const FixedRange& range : kFixedRanges) {
    const std::string_view prefix = range.prefix;
    unsigned index = 0;
    if (devicePath.starts_with(prefix) && ParseIndex(std::string_view(devicePath).substr(prefix.size()), index)) {
      // /dev/ttyUSB3 gives 65 + 3 = 68. /dev/ttyUSB64 is refused here and does not go on to get an
      // assigned number.
      return index < kRangeSize ? range.firstCom + index : 0;
    }
  }
  Assigned& assigned = AssignedNumbers();
  // Held from the lookup to both inserts, so two threads asking for the same new path get the same
  // number.
  std::lock_guard lock(assigned.mutex);
  if (const auto found = assigned.byPath.find(devicePath); found != assigned.byPath.end()) return found->second;
  const unsigned number = FreeNumberLocked(assigned);
  if (number == 0) return 0;
  assigned.byPath.emplace(devicePath, number);
  assigned.byNumber.emplace(number, devicePath);
  return number;
}

std::optional<unsigned> ComNumberOfName(std::string_view name) {
  unsigned number = 0;
  if (name.size() > 3 && (name.substr(0, 3) == "COM" || name.substr(0, 3) == "com") &&
      ParseIndex(name.substr(3), number)) {
    return number;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> SystemSerialDevices() {
  std::vector<std::pair<std::string, std::string>> devices;
  for (const FixedRange& range : kFixedRanges) {
    const bool isUart = range.firstCom == 1;
    for (unsigned index = 0; index < kRangeSize; ++index) {
      const std::string path = range.prefix + std::to_string(index);
      std::error_code error;
      if (!std::filesystem::exists(path, error)) continue;
      if (isUart && !HasUart(index)) continue;
      devices.emplace_back(path, "COM" + std::to_string(range.firstCom + index));
    }
  }
  return devices;
}

}  // namespace posix
