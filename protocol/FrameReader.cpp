// SPDX-License-Identifier: MIT
#include "protocol/FrameReader.h"

#include <algorithm>

#include "protocol/Frame.h"

namespace {
// Cuts a byte stream into frames and judges whole command frames. Feed keeps unfinished bytes in
// pending_ between calls, finds a '$' and asks FrameEnd about it; the answer is an end, a skip, or
// neither, which means wait for more bytes. ParseCommandFrame keeps no state: it takes one
// complete frame and checks its layout, length and checksum.
std::optional<std::uint8_t> HexValue(std::uint8_t digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint8_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<std::uint8_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint8_t>(digit - 'a' + 10);
  return std::nullopt;
}

// '$', the code, CR LF: the shortest run a command frame can end in.
constexpr std::size_t SHORTEST_COMMAND_RUN = 4;
}  // namespace

namespace protocol {

// Needs at least two bytes from `at`, since it reads the code at once, and `skip` false on entry,
// since the waiting path of a reply leaves it untouched. Feed sees to both.
std::optional<std::size_t> FrameReader::FrameEnd(std::size_t at, bool& skip) const {
  const std::size_t left = pending_.size() - at;
  const auto payload = PayloadLength(direction_, pending_[at + 1]);
  auto endsAt = [this](std::size_t end) { return pending_[end - 2] == FRAME_CR && pending_[end - 1] == FRAME_LF; };
  if (direction_ == Direction::Reply) {
    if (!payload) {
      skip = true;  // not a reply any device sends
      return std::nullopt;
    }
    // A four-byte address reply is 4 + 7 = 11 bytes, so only bytes 9 and 10 are tested for CR LF
    // and a CR LF inside the payload is passed over.
    const std::size_t length = *payload + FRAME_OVERHEAD;
    if (left < length) return std::nullopt;  // wait for the rest
    if (!endsAt(at + length)) {
      skip = true;  // wrong length for its code: not a frame
      return std::nullopt;
    }
    return at + length;
  }
  const std::size_t shortest = payload ? *payload + FRAME_OVERHEAD : SHORTEST_COMMAND_RUN;
  // With fewer than `shortest` bytes here the loop does not run, so endsAt never reads past
  // pending_.
  const std::size_t last = at + std::min(left, MAX_COMMAND_FRAME);
  for (std::size_t end = at + shortest; end <= last; ++end) {
    if (endsAt(end)) return end;
  }
  // Exactly 512 bytes without an end still wait; the 513th makes the run a skip.
  skip = left > MAX_COMMAND_FRAME;  // a run without an end: dropped whole
  return std::nullopt;
}

void FrameReader::Feed(const std::uint8_t* bytes, std::size_t length, std::vector<Bytes>& frames) {
  pending_.insert(pending_.end(), bytes, bytes + length);
  std::size_t at = 0;
  while (true) {
    const auto start = std::find(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(), FRAME_START);
    at = static_cast<std::size_t>(start - pending_.begin());
    if (pending_.size() - at < 2) break;  // nothing, or '$' without its code yet
    bool skip = false;
    const auto end = FrameEnd(at, skip);
    if (end) {
      frames.emplace_back(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                          pending_.begin() + static_cast<std::ptrdiff_t>(*end));
      at = *end;
    } else if (skip) {
      // A reply moves on by one byte, so the next search can find a '$' inside the rejected bytes.
      // A command run is passed over whole; `at` stays within pending_ because the skip needs more
      // than 512 bytes.
      at += direction_ == Direction::Reply ? 1 : MAX_COMMAND_FRAME;
    } else {
      break;
    }
  }
  // What remains is empty or starts with '$', which is what lets Holding test for emptiness alone.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(std::min(at, pending_.size())));
}

FrameParts PartsOf(const Bytes& frame) {
  return FrameParts{frame[1], Bytes(frame.begin() + 2, frame.end() - (FRAME_OVERHEAD - 2))};
}

std::optional<FrameParts> ParseCommandFrame(const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = bytes.size();
  // The size test must stay first: the indexes counted back from the end would wrap around on a
  // shorter input.
  if (size < FRAME_OVERHEAD || bytes[0] != FRAME_START || bytes[size - 2] != FRAME_CR ||
      bytes[size - 1] != FRAME_LF || bytes[size - 5] != FRAME_END_OF_DATA) {
    return std::nullopt;
  }
  FrameParts frame;
  frame.code = bytes[1];
  frame.payload.assign(bytes.begin() + 2, bytes.end() - 5);
  const auto expected = CommandPayloadLength(frame.code);
  if (expected && *expected != frame.payload.size()) return std::nullopt;
  const auto high = HexValue(bytes[size - 4]);
  const auto low = HexValue(bytes[size - 3]);
  if (!high || !low) return std::nullopt;
  const auto sum = FrameChecksum(frame.code, frame.payload.data(), static_cast<int>(frame.payload.size()));
  // Digits '4' and 'F' give 4 << 4 | 15 = 0x4F. HexValue takes lower case too, though
  // BuildCommandFrame writes upper case.
  if (((*high << 4) | *low) != sum) return std::nullopt;
  return frame;
}

}  // namespace protocol
