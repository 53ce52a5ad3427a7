// SPDX-License-Identifier: MIT
#include "protocol/Frame.h"

namespace protocol {
namespace {
// Builds the bytes of a protocol frame: BuildCommandFrame lays them out in wire order and takes
// its two checksum digits from FrameChecksum by way of HexDigit.
char HexDigit(std::uint8_t nibble) {
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}
}  // namespace

std::vector<std::uint8_t> FactoryResetPayload() {
  std::vector<std::uint8_t> payload(FACTORY_RESET_PAYLOAD_LENGTH);
  // Byte i holds i + 2, so the payload runs 2, 3, 4 and so on.
  for (int i = 0; i < FACTORY_RESET_PAYLOAD_LENGTH; ++i) payload[i] = static_cast<std::uint8_t>(i + 2);
  return payload;
}

std::uint8_t FrameChecksum(std::uint8_t code, const std::uint8_t* payload, int payloadLength) {
  std::uint8_t sum = code;
  for (int i = 0; i < payloadLength; ++i) sum ^= payload[i];
  return sum;
}

std::vector<std::uint8_t> BuildCommandFrame(std::uint8_t code, const std::uint8_t* payload, int payloadLength) {
  // A negative length, or a null payload with a positive one, becomes an empty payload. This must
  // come first: the reserve, the insert and FrameChecksum all use the length unchecked.
  if (payloadLength < 0 || (payloadLength > 0 && payload == nullptr)) payloadLength = 0;
  std::vector<std::uint8_t> frame;
  frame.reserve(static_cast<std::size_t>(payloadLength + FRAME_OVERHEAD));
  frame.push_back(FRAME_START);
  frame.push_back(code);
  frame.insert(frame.end(), payload, payload + payloadLength);
  frame.push_back(FRAME_END_OF_DATA);
  const std::uint8_t sum = FrameChecksum(code, payload, payloadLength);
  frame.push_back(static_cast<std::uint8_t>(HexDigit(sum >> 4)));
  frame.push_back(static_cast<std::uint8_t>(HexDigit(sum & 0x0F)));
  frame.push_back(FRAME_CR);
  frame.push_back(FRAME_LF);
  return frame;
}

}  // namespace protocol
