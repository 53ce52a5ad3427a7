// SPDX-License-Identifier: MIT
#pragma once
// Which addresses a device connection may be aimed at. Any host on the link
// can answer a search with any address in its payload, so a connection, and
// every command sent on it, must go to exactly one host: never to the
// unspecified address, a broadcast address or a multicast group.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace net {

// Address texts are read by the wire's one parser, protocol::ParseIpv4.

enum class DeviceAddressProblem {
  None,             // one host: a connection may be opened
  NotAnAddress,     // not a dotted-decimal IPv4 text
  Unspecified,      // 0.0.0.0
  Broadcast,        // 255.255.255.255
  Multicast,        // 224.0.0.0 and up (multicast and reserved)
  SubnetBroadcast,  // the broadcast address of one of this machine's subnets
};

// The broadcast address of every IPv4 subnet of this machine's interfaces
// (point-to-point links and /31, /32 subnets have none).
std::vector<std::uint32_t> LocalSubnetBroadcasts();

DeviceAddressProblem CheckDeviceAddress(std::uint32_t address, const std::vector<std::uint32_t>& subnetBroadcasts);
// Checks the text against this machine's subnets as they are now.
DeviceAddressProblem CheckDeviceAddress(std::string_view text);

// One line for the operator: why no connection is opened to such an address.
const char* DescribeDeviceAddressProblem(DeviceAddressProblem problem);

}  // namespace net
