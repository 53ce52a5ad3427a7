// SPDX-License-Identifier: MIT
#include "tools/tour/LabCheck.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace tour {
namespace {

// Where `ip netns` keeps the namespaces it names.
constexpr const char* NAMED_NAMESPACES = "/run/netns";

// Compares what the paths lead to: stat follows links, and equal device and inode numbers mean one
// file, here one namespace. A path that cannot be read matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether this process's network namespace is a lab's host side.
bool InLabHostNamespace() {
  const std::string hostSuffix = "-host";
  std::error_code error;
  // With the error code passed in, a missing or unreadable folder gives an empty loop instead of
  // an exception, and so the answer false.
  for (const auto& entry : std::filesystem::directory_iterator(NAMED_NAMESPACES, error)) {
    const std::string name = entry.path().filename().string();
    if (!EndsWith(name, hostSuffix)) continue;
    // For "t1-host" the partner looked for is "t1-dev"; a host side without one is passed over.
    const std::string device = name.substr(0, name.size() - hostSuffix.size()) + "-dev";
    if (!std::filesystem::exists(entry.path().parent_path() / device, error)) continue;
    if (SameFile(entry.path().string(), "/proc/self/ns/net")) return true;
  }
  return false;
}

bool LinkHolds(const char* link, const char* address) {
  in_addr wanted{};
  if (inet_pton(AF_INET, address, &wanted) != 1) return false;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // An entry may carry no address at all, so the null test must come before the family is read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    // Both addresses are in network byte order, so they compare without conversion.
    found = std::string(entry->ifa_name) == link &&
            reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == wanted.s_addr;
  }
  // The loop stops through its condition, not a return, so the list is freed whether or not a
  // match was found.
  freeifaddrs(list);
  return found;
}

}  // namespace

posix::Status RunsInsideLab() {
  if (!InLabHostNamespace()) {
    return posix::Failed{std::string("this network namespace is no lab's host side (") + NAMED_NAMESPACES +
                         "/NAME-host)"};
  }
  if (!LinkHolds(LAB_LINK, LAB_HOST_ADDRESS)) {
    return posix::Failed{std::string(LAB_LINK) + " does not hold the lab's address " + LAB_HOST_ADDRESS};
  }
  return posix::Done{};
}

}  // namespace tour
