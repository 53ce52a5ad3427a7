// SPDX-License-Identifier: MIT
#include "protocol/CommandFrame.h"

#include "protocol/Frame.h"

namespace {
// Accepts a byte sequence only as one complete command frame and splits it into code and payload.
// Markers are checked first, then payload length, checksum digits and checksum; a mismatch gives
// nullopt.
std::optional<std::uint8_t> HexValue(std::uint8_t digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
  return std::nullopt;
}
}  // namespace

std::optional<FrameParts> ParseCommandFrame(const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = bytes.size();
  // The size test must come first, since the indexes counted back from the end rely on it.
  if (size < FRAME_OVERHEAD || bytes[0] != FRAME_START || bytes[size - 2] != FRAME_CR ||
      bytes[size - 1] != FRAME_LF || bytes[size - 5] != FRAME_END_OF_DATA) {
    return std::nullopt;
  }
  FrameParts frame;
  frame.code = bytes[1];
  frame.payload.assign(bytes.begin() + 2, bytes.end() - 5);
  const auto expected = protocol::CommandPayloadLength(frame.code);
  // A code without a fixed command length passes with any payload size.
  if (expected && *expected != frame.payload.size()) return std::nullopt;
  const auto high = HexValue(bytes[size - 4]);
  const auto low = HexValue(bytes[size - 3]);
  if (!high || !low) return std::nullopt;
  const auto sum = FrameChecksum(frame.code, frame.payload.data(), static_cast<int>(frame.payload.size()));
  // Digits '3' and 'A' give 3 * 16 + 10 = 58.
  if (((*high << 4) | *low) != sum) return std::nullopt;
  return frame;
}
