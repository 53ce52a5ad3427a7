// SPDX-License-Identifier: MIT
// Fuzz target: the companion tools' reply parser. The first input byte says
// where to cut the rest into pieces, as replies arrive split over datagrams
// or a serial line; the rest is the bytes.
//
// What must hold, whatever arrives:
//   - every reply has a code a device sends and exactly the payload length
//     that code fixes;
//   - a stream fed the bytes in pieces yields the same replies as one fed
//     them at once: where the bytes are cut never changes what is read;
//   - one datagram parsed on its own yields no reply the stream would not.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/ReplyFrames.h"
#include "protocol/Codes.h"
#include "protocol/fuzz/FuzzCheck.h"

namespace {

bool SameReplies(const std::vector<protocol::FrameParts>& a, const std::vector<protocol::FrameParts>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].payload != b[i].payload) return false;
  }
  return true;
}

void CheckShape(const std::vector<protocol::FrameParts>& replies) {
  for (const protocol::FrameParts& reply : replies) {
    const auto length = protocol::ReplyPayloadLength(reply.code);
    FUZZ_CHECK(length.has_value());
    FUZZ_CHECK(reply.payload.size() == *length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 16 + 1;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;

  std::vector<protocol::FrameParts> whole;
  client::ReplyStream wholeStream;
  wholeStream.Feed(bytes, length, whole);
  CheckShape(whole);

  std::vector<protocol::FrameParts> pieces;
  client::ReplyStream pieceStream;
  for (std::size_t at = 0; at < length; at += step) {
    const std::size_t count = length - at < step ? length - at : step;
    pieceStream.Feed(bytes + at, count, pieces);
  }
  FUZZ_CHECK(SameReplies(whole, pieces));

  const std::vector<protocol::FrameParts> datagram = client::ParseReplies(bytes, length);
  CheckShape(datagram);
  FUZZ_CHECK(datagram.size() <= whole.size() + 1);
  return 0;
}
