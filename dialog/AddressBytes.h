// SPDX-License-Identifier: MIT
#pragma once
// IPv4 addresses move between two shapes here: four bytes first field first
// (on the wire) and a 32-bit value with the first field in the most
// significant byte (in the address controls).

#include <array>
#include <cstdint>

#include "platform/core/WinTypes.h"

using AddressFields = std::array<std::uint8_t, 4>;

inline DWORD AddressValue(const AddressFields& fields) {
  return (DWORD{fields[0]} << 24) | (DWORD{fields[1]} << 16) | (DWORD{fields[2]} << 8) | DWORD{fields[3]};
}

inline AddressFields AddressFieldsOf(DWORD value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
