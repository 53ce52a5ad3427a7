// SPDX-License-Identifier: MIT
#pragma once
// Reading frames from bytes that arrive in pieces (a serial line, datagrams),
// by the payload length each code fixes rather than by the first CR LF, so a
// payload that holds the bytes CR LF (an address such as 13.10.0.1) is never
// cut short. One reader for both directions; they differ only at the edges:
//
//   Direction::Reply (what the tool reads): a frame is exactly its code's
//   length and ends in CR LF. Bytes that do not form one (an unknown code, a
//   wrong length) are skipped up to the next '$', so a short or foreign frame
//   never swallows the good one after it. The checksum digits are not
//   checked, as the dialog does not check them: devices may rely on that.
//
//   Direction::Command (what a device reads): a frame ends at the first CR LF
//   at or after its code's length; a code the tool never sends ends at the
//   first CR LF. A run of MAX_COMMAND_FRAME bytes without an end is dropped.
//   What the frame holds (checksum, exact length) is judged afterwards by
//   ParseCommandFrame, so a device can log every frame it was sent, good or
//   not.
//
// Bytes before a '$' are dropped in both directions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Codes.h"

namespace protocol {

using Bytes = std::vector<std::uint8_t>;

// A frame's code and payload, without the bytes around them.
struct FrameParts {
  std::uint8_t code = 0;
  Bytes payload;
};

constexpr std::size_t MAX_COMMAND_FRAME = 512;

class FrameReader {
 public:
  explicit FrameReader(Direction direction) : direction_(direction) {}

  // Adds the bytes; appends every frame they complete ('$' to LF) to `frames`.
  void Feed(const std::uint8_t* bytes, std::size_t length, std::vector<Bytes>& frames);
  void Clear() { pending_.clear(); }
  // Whether bytes wait for the rest of a frame.
  bool Holding() const { return !pending_.empty(); }

 private:
  // One past the end of the frame that starts at `at`; nullopt when it is not
  // complete yet. `skip` is set when the bytes at `at` start no frame.
  std::optional<std::size_t> FrameEnd(std::size_t at, bool& skip) const;

  Direction direction_;
  Bytes pending_;
};

// The code and payload of a frame the reader gave.
FrameParts PartsOf(const Bytes& frame);

// A whole command frame, or nullopt when the bytes are not one: wrong start,
// no '*', a checksum that does not match, bad digits, missing CR LF, or a
// payload of the wrong size for its code (CommandPayloadLength; a
// code the tool never sends is read with any payload). A device ignores such
// frames.
std::optional<FrameParts> ParseCommandFrame(const std::vector<std::uint8_t>& bytes);

}  // namespace protocol
