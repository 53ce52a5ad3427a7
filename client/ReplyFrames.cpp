// SPDX-License-Identifier: MIT
#include "client/ReplyFrames.h"

#include <algorithm>

#include "protocol/Frame.h"

namespace client {
bool Answers(std::uint8_t command, const Reply& reply) {
  if (reply.code == command) return true;
  const bool configures = protocol::IsAcknowledgementCode(command) && protocol::CommandPayloadLength(command);
  return configures && reply.code == CMD_SET_RESTART_REQUIRED;
}

void ReplyStream::Feed(const std::uint8_t* bytes, std::size_t length, std::vector<Reply>& replies) {
  pending_.insert(pending_.end(), bytes, bytes + length);
  std::size_t at = 0;
  while (true) {
    const auto start = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), FRAME_START);
    at = static_cast<std::size_t>(start - pending_.begin());
    if (pending_.size() - at < 2) break;  // nothing, or '$' without its code yet
    const std::uint8_t code = pending_[at + 1];
    const auto payload = protocol::ReplyPayloadLength(code);
    if (!payload) {
      ++at;  // not a reply this client knows: look for the next '$'
      continue;
    }
    const std::size_t frameLength = *payload + FRAME_OVERHEAD;
    if (pending_.size() - at < frameLength) break;  // wait for the rest
    const std::size_t end = at + frameLength;
    if (pending_[end - 2] != FRAME_CR || pending_[end - 1] != FRAME_LF) {
      ++at;  // wrong length for its code: not a frame
      continue;
    }
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(at + 2);
    replies.push_back(Reply{code, Bytes(first, first + static_cast<std::ptrdiff_t>(*payload))});
    at = end;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(at, pending_.size())));
}

std::vector<Reply> ParseReplies(const std::uint8_t* bytes, std::size_t length) {
  std::vector<Reply> replies;
  ReplyStream stream;
  stream.Feed(bytes, length, replies);
  return replies;
}

}  // namespace client
