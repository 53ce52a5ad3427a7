// SPDX-License-Identifier: MIT
#include "tools/device/FrameCodec.h"

#include "protocol/Frame.h"

namespace device {

// Turns reply parts into wire bytes through the protocol's command-frame builder and cuts incoming
// bytes into frames. Push and PushAll feed the same reader_, so bytes left unfinished by one call
// count towards the next frame.
protocol::Bytes EncodeReply(const protocol::FrameParts& reply) {
  return protocol::BuildCommandFrame(reply.code, reply.payload.data(), static_cast<int>(reply.payload.size()));
}

std::optional<protocol::Bytes> FrameAssembler::Push(std::uint8_t byte) {
  std::vector<protocol::Bytes> frames;
  reader_.Feed(&byte, 1, frames);
  if (frames.empty()) return std::nullopt;
  return std::move(frames.back());  // one byte ends at most one frame
}

std::vector<protocol::Bytes> FrameAssembler::PushAll(const protocol::Bytes& bytes) {
  std::vector<protocol::Bytes> frames;
  reader_.Feed(bytes.data(), bytes.size(), frames);
  return frames;
}

}  // namespace device
