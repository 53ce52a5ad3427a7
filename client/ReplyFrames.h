// SPDX-License-Identifier: MIT
#pragma once
// Reply frames as the client reads them: by the payload length each reply
// code fixes (protocol/Codes.h), not by hunting for CR LF, so a payload that
// happens to hold the bytes CR LF (an address such as 13.10.0.1) is never cut
// short.
//
// Bytes that do not form a frame of its code's length ending in CR LF are
// skipped up to the next '$'. The checksum digits are not checked, as the
// dialog does not check them: devices may rely on that.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace client {

using Bytes = std::vector<std::uint8_t>;

struct Reply {
  std::uint8_t code = 0;
  Bytes payload;
};

// Whether `reply` answers the command `command`: the same code, or for a
// configuration command (0x00-0x03, 0x55) also the restart-required
// acknowledgement 0x04.
bool Answers(std::uint8_t command, const Reply& reply);

// Collects reply frames from bytes that arrive in pieces (a serial line, or
// a reply split over datagrams from one peer). Keeps at most one frame's
// worth of unfinished bytes.
class ReplyStream {
 public:
  // Adds the bytes; appends every reply they complete to `replies`.
  void Feed(const std::uint8_t* bytes, std::size_t length, std::vector<Reply>& replies);
  void Clear() { pending_.clear(); }
  // Whether bytes wait for the rest of a reply.
  bool Holding() const { return !pending_.empty(); }

 private:
  Bytes pending_;
};

// Every reply in one self-contained piece of bytes (one datagram).
std::vector<Reply> ParseReplies(const std::uint8_t* bytes, std::size_t length);

}  // namespace client
