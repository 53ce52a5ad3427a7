// SPDX-License-Identifier: MIT
#include "tools/device/FrameCodec.h"

#include "protocol/Frame.h"

namespace device {
namespace {
std::optional<std::uint8_t> HexValue(std::uint8_t digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
  return std::nullopt;
}
}  // namespace

std::optional<std::size_t> CommandPayloadLength(std::uint8_t code) {
  switch (code) {
    case CMD_SET_IP_MODE:
      return 1;
    case CMD_SET_IP:
    case CMD_SET_MASK:
    case CMD_SET_GATEWAY:
      return 4;
    case CMD_QUERY_IP_MODE:
    case CMD_QUERY_IP:
    case CMD_QUERY_MASK:
    case CMD_QUERY_GATEWAY:
    case CMD_QUERY_MAC:
    case CMD_QUERY_FINAL:
    case CMD_SEARCH:
      return 0;
    case CMD_FACTORY_RESET:
      return FACTORY_RESET_PAYLOAD_LENGTH;
    default:
      return std::nullopt;
  }
}

std::optional<Frame> ParseCommandFrame(const Bytes& bytes) {
  const std::size_t size = bytes.size();
  if (size < FRAME_OVERHEAD || bytes[0] != FRAME_START || bytes[size - 2] != FRAME_CR ||
      bytes[size - 1] != FRAME_LF || bytes[size - 5] != FRAME_END_OF_DATA) {
    return std::nullopt;
  }
  Frame frame;
  frame.code = bytes[1];
  frame.payload.assign(bytes.begin() + 2, bytes.end() - 5);
  const auto expected = CommandPayloadLength(frame.code);
  if (expected && *expected != frame.payload.size()) return std::nullopt;
  const auto high = HexValue(bytes[size - 4]);
  const auto low = HexValue(bytes[size - 3]);
  if (!high || !low) return std::nullopt;
  const auto sum = FrameChecksum(frame.code, frame.payload.data(), static_cast<int>(frame.payload.size()));
  if (((*high << 4) | *low) != sum) return std::nullopt;
  return frame;
}

Bytes EncodeReply(const Frame& reply) {
  return BuildCommandFrame(reply.code, reply.payload.data(), static_cast<int>(reply.payload.size()));
}

std::optional<Bytes> FrameAssembler::Push(std::uint8_t byte) {
  if (pending_.size() == MAX_FRAME) pending_.clear();  // a run without an end: start over
  if (pending_.empty() && byte != FRAME_START) return std::nullopt;
  pending_.push_back(byte);
  const std::size_t size = pending_.size();
  if (size < 4 || pending_[size - 2] != FRAME_CR || pending_[size - 1] != FRAME_LF) return std::nullopt;
  if (const auto payload = CommandPayloadLength(pending_[1]); payload && size < *payload + FRAME_OVERHEAD) {
    return std::nullopt;
  }
  Bytes frame;
  frame.swap(pending_);
  return frame;
}

std::vector<Bytes> FrameAssembler::PushAll(const Bytes& bytes) {
  std::vector<Bytes> frames;
  for (std::uint8_t byte : bytes) {
    if (auto frame = Push(byte)) frames.push_back(std::move(*frame));
  }
  return frames;
}

}  // namespace device
