// SPDX-License-Identifier: MIT
#pragma once
// The simulator's side of the wire: command frames read with protocol/'s
// frame reader in the command direction (a frame ends at the first CR LF at
// or after its code's length, at most 512 bytes) and judged by
// ParseCommandFrame; replies written with the tool's own frame builder, so
// the two sides can never disagree on the layout.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/FrameReader.h"

namespace device {

protocol::Bytes EncodeReply(const protocol::FrameParts& reply);

// Collects command frames from a byte stream (the serial line, or one datagram).
class FrameAssembler {
 public:
  // Takes one byte; gives the bytes of a frame when this byte completes one.
  std::optional<protocol::Bytes> Push(std::uint8_t byte);

  // Every frame completed by these bytes, in order.
  std::vector<protocol::Bytes> PushAll(const protocol::Bytes& bytes);

 private:
  protocol::FrameReader reader_{protocol::Direction::Command};
};

}  // namespace device
