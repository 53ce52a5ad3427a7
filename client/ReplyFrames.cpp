// SPDX-License-Identifier: MIT
#include "client/ReplyFrames.h"

#include <algorithm>

#include "protocol/Frame.h"

namespace client {
namespace {

constexpr std::size_t ADDRESS_LENGTH = 4;
constexpr std::size_t MAC_LENGTH = 6;
constexpr std::uint8_t LAST_ACKNOWLEDGEMENT = 0x0A;

}  // namespace

bool IsAcknowledgementCode(std::uint8_t code) { return code <= LAST_ACKNOWLEDGEMENT || code == CMD_FACTORY_RESET; }

std::optional<std::size_t> ReplyPayloadLength(std::uint8_t code) {
  if (IsAcknowledgementCode(code)) return 1;
  switch (code) {
    case CMD_QUERY_IP_MODE: return 1;
    case CMD_QUERY_IP:
    case CMD_QUERY_MASK:
    case CMD_QUERY_GATEWAY:
    case CMD_SEARCH: return ADDRESS_LENGTH;
    case CMD_QUERY_MAC: return MAC_LENGTH;
    case CMD_QUERY_FINAL: return 0;
    default: return std::nullopt;
  }
}

bool Answers(std::uint8_t command, const Reply& reply) {
  if (reply.code == command) return true;
  const bool configures = command <= CMD_SET_GATEWAY || command == CMD_FACTORY_RESET;
  return configures && reply.code == ACK_RESTART_REQUIRED_CODE;
}

void ReplyStream::Feed(const std::uint8_t* bytes, std::size_t length, std::vector<Reply>& replies) {
  pending_.insert(pending_.end(), bytes, bytes + length);
  std::size_t at = 0;
  while (true) {
    const auto start = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), FRAME_START);
    at = static_cast<std::size_t>(start - pending_.begin());
    if (pending_.size() - at < 2) break;  // nothing, or '$' without its code yet
    const std::uint8_t code = pending_[at + 1];
    const auto payload = ReplyPayloadLength(code);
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
