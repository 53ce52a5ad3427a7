// SPDX-License-Identifier: MIT
#pragma once
// Which values a device can be given as its own address, its gateway and its
// subnet mask. Whatever takes a new address or mask from an operator (a
// command line, a plan row) checks it here before anything is sent, so a
// value no device can take is refused with its reason instead of being sent.
//
// A mask is contiguous: ones from the top, then zeros (255.255.255.0, never
// 255.0.255.0). A host address is never 255.255.255.255 nor in one of the
// blocks below ("this network" 0/8, loopback 127/8, multicast 224/4,
// reserved 240/4); and when the mask is known, never the subnet's own
// address or its broadcast address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

enum class HostAddressProblem {
  None,
  Unspecified,       // 0.0.0.0
  ThisNetwork,       // 0.0.0.0/8, other than 0.0.0.0: a source address only
  Broadcast,         // 255.255.255.255
  Loopback,          // 127.0.0.0/8
  Multicast,         // 224.0.0.0/4
  Reserved,          // 240.0.0.0/4
  SubnetAddress,     // all host bits zero under the mask
  SubnetBroadcast,   // all host bits one under the mask
};

enum class MaskProblem {
  None,
  Empty,           // 0.0.0.0
  NotContiguous,   // ones after a zero
  NoHosts,         // /31 and /32: no room for a device and a broadcast address
};

// A block of addresses no device can have. The one list serves both the
// values an operator gives and the ranges chronelctl sweeps.
struct NoDeviceBlock {
  std::uint32_t network;
  int prefix;
  HostAddressProblem problem;
  const char* kind;  // "loopback"
  const char* cidr;  // "127.0.0.0/8"
};

inline constexpr NoDeviceBlock NO_DEVICE_BLOCKS[] = {
    {0x00000000u, 8, HostAddressProblem::ThisNetwork, "\"this network\"", "0.0.0.0/8"},
    {0x7F000000u, 8, HostAddressProblem::Loopback, "loopback", "127.0.0.0/8"},
    {0xE0000000u, 4, HostAddressProblem::Multicast, "multicast", "224.0.0.0/4"},
    {0xF0000000u, 4, HostAddressProblem::Reserved, "reserved", "240.0.0.0/4"},
};

// A mask as an operator writes it: dotted (255.255.255.0) or as a prefix
// length (24 or /24), as ip and nmcli take it. nullopt when it is neither;
// whether a device can hold it is CheckMask's to say.
std::optional<std::uint32_t> ParseMask(std::string_view text);

// `mask`, when known and itself good, also rules out the subnet's own
// address and its broadcast address.
HostAddressProblem CheckHostAddress(std::uint32_t address, std::optional<std::uint32_t> mask = std::nullopt);
MaskProblem CheckMask(std::uint32_t mask);

// One sentence for the operator, naming the value ("198.18.0.255 is the
// broadcast address of 198.18.0.0/24").
std::string DescribeHostAddressProblem(HostAddressProblem problem, std::uint32_t address,
                                       std::optional<std::uint32_t> mask = std::nullopt);
std::string DescribeMaskProblem(MaskProblem problem, std::uint32_t mask);

}  // namespace net
