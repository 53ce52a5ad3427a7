// SPDX-License-Identifier: MIT
#pragma once
// Reading a command frame: what a device accepts from the tool. The simulator
// answers only frames this accepts, and the dialog's fuzz target checks that
// every frame the dialog sends is one of them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/Codes.h"

// A frame's code and payload, without the bytes around them.
struct FrameParts {
  std::uint8_t code = 0;
  std::vector<std::uint8_t> payload;
};

// A whole command frame, or nullopt when the bytes are not one: wrong start,
// no '*', a checksum that does not match, bad digits, missing CR LF, or a
// payload of the wrong size for its code (protocol::CommandPayloadLength; a
// code the tool never sends is read with any payload). A device ignores such
// frames.
std::optional<FrameParts> ParseCommandFrame(const std::vector<std::uint8_t>& bytes);
