// SPDX-License-Identifier: MIT
#include "tools/device/FrameCodec.h"

#include "protocol/Frame.h"

namespace device {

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
