// SPDX-License-Identifier: MIT
#include "protocol/Settings.h"

#include <cstdio>

namespace protocol {
namespace {

// Converts settings values between text, numbers and payload bytes. The parsers walk the text once
// and return nullopt at the first character that does not fit, so a caller never gets a partly
// read value; the formatters write one fixed form that the parsers read back.
std::optional<unsigned> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

constexpr std::size_t MAC_TEXT_LENGTH = 17;  // six pairs and five separators

}  // namespace

std::vector<std::uint8_t> AddressPayload(Ipv4 address) {
  const AddressOctets octets = OctetsOf(address);
  return {octets.begin(), octets.end()};
}

std::optional<Ipv4> ParseIpv4(std::string_view text) {
  Ipv4 address = 0;
  std::size_t position = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (position >= text.size() || text[position] != '.') return std::nullopt;
      ++position;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    // Reading up to a fourth digit lets "1234" be refused below, and keeps the value at 9999 or
    // less, so it cannot overflow.
    while (position < text.size() && text[position] >= '0' && text[position] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[position] - '0');
      ++position;
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  if (position != text.size()) return std::nullopt;
  return address;
}

std::string FormatIpv4(Ipv4 address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

const char* ModeName(AddressMode mode) { return mode == AddressMode::Dhcp ? "dhcp" : "static"; }

std::optional<AddressMode> ModeFromName(std::string_view name) {
  // Comparing with ModeName's own words keeps the two directions in step.
  for (const AddressMode mode : {AddressMode::Static, AddressMode::Dhcp}) {
    if (name == ModeName(mode)) return mode;
  }
  return std::nullopt;
}

std::optional<Mac> ParseMac(std::string_view text) {
  // The exact length makes every index below valid: the last pair sits at 15 and 16.
  if (text.size() != MAC_TEXT_LENGTH) return std::nullopt;
  Mac mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) {
    const std::size_t at = i * 3;
    // Each separator is tested by itself, so one text may mix ':' and '-'.
    if (i > 0 && text[at - 1] != ':' && text[at - 1] != '-') return std::nullopt;
    const auto high = HexDigitValue(text[at]);
    const auto low = HexDigitValue(text[at + 1]);
    if (!high || !low) return std::nullopt;
    mac[i] = static_cast<std::uint8_t>(*high << 4 | *low);
  }
  return mac;
}

std::string FormatMac(const Mac& mac) {
  // One more than the text, for the terminating NUL.
  char text[MAC_TEXT_LENGTH + 1];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
}

}  // namespace protocol
