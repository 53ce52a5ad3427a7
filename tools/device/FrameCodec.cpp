// SPDX-License-Identifier: MIT
#include "tools/device/FrameCodec.h"

#include "protocol/Frame.h"

namespace device {

Bytes EncodeReply(const Frame& reply) {
  return BuildCommandFrame(reply.code, reply.payload.data(), static_cast<int>(reply.payload.size()));
}

std::optional<Bytes> FrameAssembler::Push(std::uint8_t byte) {
  std::vector<Bytes> frames;
  reader_.Feed(&byte, 1, frames);
  if (frames.empty()) return std::nullopt;
  return std::move(frames.back());  // one byte ends at most one frame
}

std::vector<Bytes> FrameAssembler::PushAll(const Bytes& bytes) {
  std::vector<Bytes> frames;
  reader_.Feed(bytes.data(), bytes.size(), frames);
  return frames;
}

}  // namespace device
