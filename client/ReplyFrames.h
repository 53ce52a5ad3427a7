// SPDX-License-Identifier: MIT
#pragma once
// Reply frames as the client reads them: protocol/'s frame reader in the
// reply direction (each frame exactly its code's length, anything else
// skipped up to the next '$', checksum digits not checked), giving each
// reply's code and payload.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/FrameReader.h"

namespace client {

// Whether `reply` answers the command `command`: the same code, or for a
// configuration command (0x00-0x03, 0x55) also the restart-required
// acknowledgement 0x04.
bool Answers(std::uint8_t command, const protocol::FrameParts& reply);

// Collects reply frames from bytes that arrive in pieces (a serial line, or
// a reply split over datagrams from one peer). Keeps at most one frame's
// worth of unfinished bytes.
class ReplyStream {
 public:
  // Adds the bytes; appends every reply they complete to `replies`.
  void Feed(const std::uint8_t* bytes, std::size_t length, std::vector<protocol::FrameParts>& replies);
  void Clear() { reader_.Clear(); }
  // The frames the last Feed completed, as read, in the order of its replies.
  const std::vector<protocol::Bytes>& LastFrames() const { return frames_; }
  // Whether bytes wait for the rest of a reply.
  bool Holding() const { return reader_.Holding(); }

 private:
  protocol::FrameReader reader_{protocol::Direction::Reply};
  std::vector<protocol::Bytes> frames_;  // reused between calls
};

// Every reply in one self-contained piece of bytes (one datagram).
std::vector<protocol::FrameParts> ParseReplies(const std::uint8_t* bytes, std::size_t length);

}  // namespace client
