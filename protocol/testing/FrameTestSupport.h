// SPDX-License-Identifier: MIT
#pragma once
// Frames for the tests of whatever reads them: one built from its code and
// payload, and several pieces of bytes joined into one stream.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "protocol/Frame.h"

namespace protocol::testing {

inline std::vector<std::uint8_t> Framed(std::uint8_t code, std::vector<std::uint8_t> payload) {
  return BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

inline std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace protocol::testing
