// SPDX-License-Identifier: MIT
#pragma once
// Reply frames as the client reads them: by the payload length each reply
// code fixes, not by hunting for CR LF, so a payload that happens to hold the
// bytes CR LF (an address such as 13.10.0.1) is never cut short.
//
//   code              payload
//   0x00-0x0A, 0x55   1 byte: status (0 success, 1 failure); 0x04 = the
//                     change takes effect after a restart
//   0x10              1 byte: 0 static, 1 DHCP
//   0x11-0x13         4 bytes: address, mask, gateway
//   0x14              6 bytes: MAC
//   0x16              none
//   0x1B              4 bytes: the answering device's address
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

// The payload length of reply `code`; nullopt for a code no device sends.
std::optional<std::size_t> ReplyPayloadLength(std::uint8_t code);

// Acknowledgement status bytes.
constexpr std::uint8_t ACK_SUCCESS = 0;
constexpr std::uint8_t ACK_FAILURE = 1;
constexpr std::uint8_t ACK_RESTART_REQUIRED_CODE = 0x04;

bool IsAcknowledgementCode(std::uint8_t code);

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
