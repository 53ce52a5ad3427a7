// SPDX-License-Identifier: MIT
#pragma once
// A device's network settings as the protocol carries them, and the one way
// each of their values is read from and written as text or bytes.
//
// An IPv4 address is a 32-bit value with the first dotted field in the most
// significant byte (as the dialog's address controls hold it); on the wire it
// travels as four bytes, first field first.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codes.h"

namespace protocol {

using Ipv4 = std::uint32_t;
using Mac = std::array<std::uint8_t, MAC_LENGTH>;
using AddressOctets = std::array<std::uint8_t, ADDRESS_LENGTH>;

struct Settings {
  AddressMode mode = AddressMode::Static;
  Ipv4 address = 0;
  Ipv4 mask = 0;
  Ipv4 gateway = 0;
  Mac mac{};
  bool operator==(const Settings&) const = default;
};

// The address in four payload bytes, first field first.
constexpr Ipv4 AddressFrom(const std::uint8_t* bytes) {
  return (Ipv4{bytes[0]} << 24) | (Ipv4{bytes[1]} << 16) | (Ipv4{bytes[2]} << 8) | Ipv4{bytes[3]};
}
constexpr AddressOctets OctetsOf(Ipv4 address) {
  return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
          static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}
// The four bytes as a command or reply payload.
std::vector<std::uint8_t> AddressPayload(Ipv4 address);

// A strict dotted-decimal IPv4 text: four fields of 1 to 3 digits, each 0 to
// 255, nothing before, between or after them ("001.002.003.004" is 1.2.3.4).
std::optional<Ipv4> ParseIpv4(std::string_view text);
std::string FormatIpv4(Ipv4 address);  // "198.18.0.10"

// The address mode in words: "static" or "dhcp", and back (exactly those).
const char* ModeName(AddressMode mode);
std::optional<AddressMode> ModeFromName(std::string_view name);

// Six pairs of hex digits (either case), each pair after the first preceded
// by ':' or '-', and nothing else: no blanks, no signs.
std::optional<Mac> ParseMac(std::string_view text);
std::string FormatMac(const Mac& mac);  // "00:1A:2B:3C:4D:5E"

}  // namespace protocol
