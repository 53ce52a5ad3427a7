// SPDX-License-Identifier: MIT
#include "net/DeviceAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

#include "protocol/Settings.h"

namespace net {


// Judges whether an IPv4 address names exactly one host. The text overload parses, lists the
// interfaces' subnet broadcasts afresh through getifaddrs, and hands both to the numeric overload,
// which needs no system call. Addresses and masks are compared in host byte order throughout. If
// getifaddrs fails, the list is empty and only the fixed ranges decide.
std::vector<std::uint32_t> LocalSubnetBroadcasts() {
  std::vector<std::uint32_t> broadcasts;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return broadcasts;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr) continue;
    if (entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_POINTOPOINT) != 0) continue;
    const auto address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    const auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    // A /31 or /32 subnet has no broadcast address: every address is a host.
    if (~mask <= 1u) continue;
    broadcasts.push_back(address | ~mask);
  }
  freeifaddrs(list);
  return broadcasts;
}

DeviceAddressProblem CheckDeviceAddress(std::uint32_t address, const std::vector<std::uint32_t>& subnetBroadcasts) {
  if (address == 0) return DeviceAddressProblem::Unspecified;
  if (address == 0xFFFFFFFFu) return DeviceAddressProblem::Broadcast;
  if (address >= 0xE0000000u) return DeviceAddressProblem::Multicast;
  if (std::find(subnetBroadcasts.begin(), subnetBroadcasts.end(), address) != subnetBroadcasts.end()) {
    return DeviceAddressProblem::SubnetBroadcast;
  }
  return DeviceAddressProblem::None;
}

DeviceAddressProblem CheckDeviceAddress(std::string_view text) {
  const std::optional<std::uint32_t> address = protocol::ParseIpv4(text);
  if (!address) return DeviceAddressProblem::NotAnAddress;
  return CheckDeviceAddress(*address, LocalSubnetBroadcasts());
}

// Returns string literals, which the caller must not free. The final return serves values outside
// the enumerators.
const char* DescribeDeviceAddressProblem(DeviceAddressProblem problem) {
  switch (problem) {
    case DeviceAddressProblem::None:
      return "The address names one device.";
    case DeviceAddressProblem::NotAnAddress:
      return "The device address is not an IPv4 address.";
    case DeviceAddressProblem::Unspecified:
      return "0.0.0.0 names no device.";
    case DeviceAddressProblem::Broadcast:
      return "A broadcast address reaches every device; connect to one device's address.";
    case DeviceAddressProblem::Multicast:
      return "A multicast or reserved address names no single device.";
    case DeviceAddressProblem::SubnetBroadcast:
      return "This is the broadcast address of a local subnet; connect to one device's address.";
  }
  return "";
}

}  // namespace net
