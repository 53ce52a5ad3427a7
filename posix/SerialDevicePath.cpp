// SPDX-License-Identifier: MIT
#include "posix/SerialDevicePath.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace posix {
namespace {

// Decides whether a path may be opened as a serial line, by resolving it by hand and then testing
// what it names. CheckSerialDevicePath has Resolve produce a path without links, then looks at the
// file's kind, its directory, its driver, its use as terminal or console, and last the access
// rights. The first failing step settles the verdict; the resolved path and device number are
// filled in only when all steps pass. The answers are read from the file system, /proc and /sys on
// each call, and nothing is kept between calls.
constexpr int kMostLinksFollowed = 40;  // as the kernel's own limit

SerialPathVerdict VerdictOfErrno(int error) {
  return error == EACCES || error == EPERM ? SerialPathVerdict::PermissionDenied : SerialPathVerdict::NoSuchPort;
}

std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    // Empty parts are dropped, so "/dev//ttyS0/" gives just "dev" and "ttyS0".
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The parent of "/" is "/" itself, so extra ".." components cannot climb above the root.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// A directory whose entries only root can change.
bool IsTrustedDirectory(const std::string& directory) {
  struct stat info {};
  // lstat does not follow links, so a link to a directory fails here. The sticky bit makes no
  // difference: a directory of mode 1777 is refused.
  return lstat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool IsUnderProc(const std::string& path) { return path == "/proc" || path.starts_with("/proc/"); }

// Resolves `path` as step 1 of the rule says; the verdict is Serial when a
// path came out (its kind is not checked yet).
SerialPathVerdict Resolve(const std::string& path, std::string& resolved) {
  if (!path.starts_with('/')) return SerialPathVerdict::NoSuchPort;
  std::deque<std::string> rest = Components(path);
  resolved.assign(1, '/');
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      // Cutting off the last name gives the real parent because resolved never contains a link;
      // each part is examined before it is added.
      resolved = ParentOf(resolved);
      continue;
    }
    const std::string candidate = Join(resolved, part);
    if (IsUnderProc(candidate)) return SerialPathVerdict::NotSerialPort;
    struct stat info {};
    if (lstat(candidate.c_str(), &info) != 0) return VerdictOfErrno(errno);
    if (!S_ISLNK(info.st_mode)) {
      resolved = candidate;
      continue;
    }
    // The count runs over the whole path, so links that point at each other end at the 41st. At
    // this point resolved is the directory that holds the link.
    if (++links > kMostLinksFollowed || !IsTrustedDirectory(resolved)) return SerialPathVerdict::NotSerialPort;
    std::string target(4096, '\0');
    const ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
    // A completely filled buffer may hold a cut-off target, so it counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return SerialPathVerdict::NotSerialPort;
    target.resize(static_cast<std::size_t>(length));
    // A relative target continues from the link's own directory: in /dev/serial/by-id,
    // "../../ttyUSB0" climbs to /dev and ends at /dev/ttyUSB0.
    if (target.starts_with('/')) resolved.assign(1, '/');
    std::deque<std::string> hop = Components(target);
    // The target's parts go in front of what is left of the path, so they pass through the same
    // checks.
    rest.insert(rest.begin(), hop.begin(), hop.end());
  }
  return SerialPathVerdict::Serial;
}

// "4 64-111" style ranges of /proc/tty/drivers: major, then a minor or a range.
bool InMinorRange(std::string_view range, unsigned minorNumber) {
  unsigned first = 0;
  unsigned last = 0;
  const char* begin = range.data();
  const char* end = range.data() + range.size();
  auto [afterFirst, error] = std::from_chars(begin, end, first);
  if (error != std::errc()) return false;
  // A lone minor is a range of one: "5" matches only 5, "64-111" matches 64 to 111.
  last = first;
  if (afterFirst != end && *afterFirst == '-') {
    if (std::from_chars(afterFirst + 1, end, last).ec != std::errc()) return false;
  }
  return minorNumber >= first && minorNumber <= last;
}

// Whether the kernel's tty driver for this device is a serial driver or the
// pty slave driver.
bool IsSerialTtyDevice(dev_t device) {
  std::ifstream drivers("/proc/tty/drivers");
  for (std::string line; std::getline(drivers, line);) {
    std::istringstream fields(line);
    std::string name, node, minors, type;
    unsigned majorNumber = 0;
    if (!(fields >> name >> node >> majorNumber >> minors >> type)) continue;
    if (majorNumber != major(device) || !InMinorRange(minors, minor(device))) continue;
    // The first line covering both major and minor decides. If the list cannot be read, no line
    // matches and the device is refused.
    return type == "serial" || type == "pty:slave";
  }
  return false;
}

dev_t ControllingTerminal() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name (field 2) is in parentheses and may hold blanks.
  const std::size_t close = text.rfind(')');
  // The search runs from the end because the command name may itself contain a closing
  // parenthesis.
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = 0;
  if (!(fields >> state >> parent >> group >> session >> terminal)) return 0;
  // tty_nr packs the major in bits 8-15 and the minor in bits 0-7 and 20-31.
  const auto packed = static_cast<unsigned long>(terminal);
  // For example 34820 is 0x8804: major 0x88 = 136, minor 4.
  return makedev((packed >> 8) & 0xFFF, (packed & 0xFF) | ((packed >> 12) & 0xFFF00));
}

bool IsKernelConsole(dev_t device) {
  std::ifstream active("/sys/class/tty/console/active");
  for (std::string name; active >> name;) {
    std::ifstream numbers("/sys/class/tty/" + name + "/dev");
    unsigned majorNumber = 0, minorNumber = 0;
    char colon = 0;
    // The dev file holds text such as "4:64"; a console whose file cannot be read is passed over.
    if (numbers >> majorNumber >> colon >> minorNumber && makedev(majorNumber, minorNumber) == device) return true;
  }
  return false;
}

}  // namespace

SerialPathCheck CheckSerialDevicePath(const std::string& path) {
  SerialPathCheck check;
  std::string resolved;
  check.verdict = Resolve(path, resolved);
  if (check.verdict != SerialPathVerdict::Serial) return check;

  struct stat info {};
  if (stat(resolved.c_str(), &info) != 0) {
    check.verdict = VerdictOfErrno(errno);
    return check;
  }
  if (!S_ISCHR(info.st_mode) || !IsTrustedDirectory(ParentOf(resolved)) || !IsSerialTtyDevice(info.st_rdev) ||
      info.st_rdev == ControllingTerminal() || IsKernelConsole(info.st_rdev)) {
    check.verdict = SerialPathVerdict::NotSerialPort;
    return check;
  }
  // Asked last, so a device of the wrong kind is reported as not a serial port even when the user
  // has no rights to it. access judges by the real user id, not the effective one.
  if (access(resolved.c_str(), R_OK | W_OK) != 0) {
    check.verdict = VerdictOfErrno(errno);
    return check;
  }
  check.resolvedPath = resolved;
  check.device = info.st_rdev;
  return check;
}

// DescribeSerialLineProblem takes its words for the three refusals from here, so a change shows up
// there too.
const char* SerialPathVerdictText(SerialPathVerdict verdict) {
  switch (verdict) {
    case SerialPathVerdict::Serial: return "a serial port";
    case SerialPathVerdict::NoSuchPort: return "no such port";
    case SerialPathVerdict::NotSerialPort: return "not a serial port";
    case SerialPathVerdict::PermissionDenied: return "permission denied";
  }
  return "no such port";
}

}  // namespace posix
