// SPDX-License-Identifier: MIT
#include "net/HostAddress.h"

#include <bit>
#include <charconv>

#include "protocol/Settings.h"

namespace net {
namespace {

constexpr std::uint32_t ALL_ONES = 0xFFFFFFFFu;

bool In(std::uint32_t address, std::uint32_t network, int prefix) {
  return (address >> (32 - prefix)) == (network >> (32 - prefix));
}

std::string Subnet(std::uint32_t address, std::uint32_t mask) {
  return protocol::FormatIpv4(address & mask) + "/" + std::to_string(std::popcount(mask));
}

}  // namespace

std::optional<std::uint32_t> ParseMask(std::string_view text) {
  if (text.find('.') != std::string_view::npos) return protocol::ParseIpv4(text);
  if (text.starts_with('/')) text.remove_prefix(1);
  int prefix = -1;
  const char* last = text.data() + text.size();
  const auto [end, failure] = std::from_chars(text.data(), last, prefix);
  // The two-character limit refuses "024", the end test refuses "4x", and "-1" parses as a number
  // but fails the range test.
  if (text.empty() || text.size() > 2 || failure != std::errc{} || end != last || prefix < 0 || prefix > 32) {
    return std::nullopt;
  }
  // Prefix 0 needs its own case because a shift by 32 is undefined. For 24 the shift is 8, giving
  // 0xFFFFFF00.
  return prefix == 0 ? 0 : ALL_ONES << (32 - prefix);
}

MaskProblem CheckMask(std::uint32_t mask) {
  if (mask == 0) return MaskProblem::Empty;
  if (!protocol::IsContiguousMask(mask)) return MaskProblem::NotContiguous;
  // Among contiguous masks a larger number means a longer prefix, so one comparison suffices, but
  // only after the contiguity test.
  if (mask > protocol::LARGEST_MASK) return MaskProblem::NoHosts;
  return MaskProblem::None;
}

HostAddressProblem CheckHostAddress(std::uint32_t address, std::optional<std::uint32_t> mask) {
  if (address == 0) return HostAddressProblem::Unspecified;
  if (address == ALL_ONES) return HostAddressProblem::Broadcast;
  for (const NoDeviceBlock& block : NO_DEVICE_BLOCKS) {
    if (In(address, block.network, block.prefix)) return block.problem;
  }
  if (mask && CheckMask(*mask) == MaskProblem::None) {
    if ((address & ~*mask) == 0) return HostAddressProblem::SubnetAddress;
    if ((address & ~*mask) == ~*mask) return HostAddressProblem::SubnetBroadcast;
  }
  return HostAddressProblem::None;
}

std::string DescribeHostAddressProblem(HostAddressProblem problem, std::uint32_t address,
                                       std::optional<std::uint32_t> mask) {
  const std::string text = protocol::FormatIpv4(address);
  switch (problem) {
    case HostAddressProblem::None: return text + " can be a device's address";
    case HostAddressProblem::Unspecified: return "0.0.0.0 is no address a device can have";
    case HostAddressProblem::Broadcast: return "255.255.255.255 is the broadcast address, no device's address";
    case HostAddressProblem::ThisNetwork:
    case HostAddressProblem::Loopback:
    case HostAddressProblem::Multicast:
    case HostAddressProblem::Reserved:
      for (const NoDeviceBlock& block : NO_DEVICE_BLOCKS) {
        if (block.problem == problem) {
          return text + " is a " + block.kind + " address (" + block.cidr + "), no device's address";
        }
      }
      break;
    case HostAddressProblem::SubnetAddress:
      return text + " is the address of the subnet " + Subnet(address, mask.value_or(ALL_ONES)) + " itself, no device's";
    case HostAddressProblem::SubnetBroadcast:
      return text + " is the broadcast address of " + Subnet(address, mask.value_or(ALL_ONES)) + ", no device's";
  }
  return "";
}

std::string DescribeMaskProblem(MaskProblem problem, std::uint32_t mask) {
  const std::string text = protocol::FormatIpv4(mask);
  switch (problem) {
    case MaskProblem::None: return text + " is a subnet mask";
    case MaskProblem::Empty: return "the mask 0.0.0.0 leaves no subnet";
    case MaskProblem::NotContiguous:
      return "the mask " + text + " is not contiguous: its ones must come first, then its zeros (such as 255.255.255.0)";
    case MaskProblem::NoHosts: return "the mask " + text + " leaves no room for a device and a broadcast address";
  }
  return "";
}

}  // namespace net
