// SPDX-License-Identifier: MIT
#pragma once
// Reading command frames the tool sends and writing reply frames.
//
// Frames are '$', code, payload, '*', two hex digits of the XOR of code and
// payload, CR LF. Commands are read, and replies built, with the wire's own
// code (protocol/) so the two sides can never disagree on the layout.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/CommandFrame.h"

namespace device {

using Bytes = std::vector<std::uint8_t>;
using Frame = FrameParts;
using protocol::CommandPayloadLength;
using ::ParseCommandFrame;

Bytes EncodeReply(const Frame& reply);

// Collects frames from a byte stream (the serial line, or one datagram).
// A frame ends at CR LF; for a code with a fixed payload it ends only at the
// CR LF where that payload ends, so an address such as 13.10.0.1, whose
// bytes hold CR LF, is not cut short. Bytes before a '$' are dropped.
class FrameAssembler {
 public:
  // Takes one byte; gives the bytes of a frame when this byte completes one.
  std::optional<Bytes> Push(std::uint8_t byte);

  // Every frame completed by these bytes, in order.
  std::vector<Bytes> PushAll(const Bytes& bytes);

 private:
  static constexpr std::size_t MAX_FRAME = 512;
  Bytes pending_;
};

}  // namespace device
