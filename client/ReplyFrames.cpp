// SPDX-License-Identifier: MIT
#include "client/ReplyFrames.h"

namespace client {

bool Answers(std::uint8_t command, const protocol::FrameParts& reply) {
  if (reply.code == command) return true;
  // Both conditions are needed, so a plain query is never taken as answered by the
  // restart-required code.
  const bool configures = protocol::IsAcknowledgementCode(command) && protocol::CommandPayloadLength(command);
  return configures && reply.code == protocol::CMD_SET_RESTART_REQUIRED;
}

void ReplyStream::Feed(const std::uint8_t* bytes, std::size_t length, std::vector<protocol::FrameParts>& replies) {
  // Only the frames are cleared, which keeps LastFrames to this call; `replies` belongs to the
  // caller and grows.
  frames_.clear();
  reader_.Feed(bytes, length, frames_);
  for (const protocol::Bytes& frame : frames_) replies.push_back(protocol::PartsOf(frame));
}

std::vector<protocol::FrameParts> ParseReplies(const std::uint8_t* bytes, std::size_t length) {
  std::vector<protocol::FrameParts> replies;
  // A fresh stream per call: an unfinished tail is dropped with it and cannot join the next
  // datagram.
  ReplyStream stream;
  stream.Feed(bytes, length, replies);
  return replies;
}

}  // namespace client
