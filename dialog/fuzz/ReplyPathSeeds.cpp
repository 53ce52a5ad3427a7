// SPDX-License-Identifier: MIT
// Writes the seeds of fuzz_reply_path (ReplyPathInput.h): every known frame
// received over UDP, the query chain over either line, frames cut or joined,
// runs the assembler must drop, a reply while a box is open, and the buttons.

#include <cstdint>
#include <filesystem>

#include "dialog/fuzz/ReplyPathInput.h"
#include "protocol/Codes.h"
#include "protocol/fuzz/SeedKit.h"

namespace {

using namespace fuzzing::reply_path;
using fuzzing::Frame;
using fuzzing::Write;
using fuzzing::operator+;
using protocol::Bytes;

// Builds each seed as one setup byte followed by steps and writes it under a name that tells its
// case. Received() puts the two length bytes before a run of device bytes, while action tags and
// their value bytes are listed directly. The seeds go from single frames through the query chain
// and assembler limits to operator actions. A change to the input layout changes what these bytes
// mean, so the constants must stay shared with the fuzz target.
void WriteReplyPathSeeds(const std::filesystem::path& folder) {
  for (const auto& [name, frame] : fuzzing::KnownFrames()) Write(folder, name, Bytes{MODE_UDP} + Received(frame));

  const Bytes chain = Frame(protocol::CMD_QUERY_IP_MODE, {0}) + Frame(protocol::CMD_QUERY_IP, {198, 18, 0, 11}) +
                      Frame(protocol::CMD_QUERY_MASK, {255, 255, 255, 0}) +
                      Frame(protocol::CMD_QUERY_GATEWAY, {198, 18, 0, 1}) +
                      Frame(protocol::CMD_QUERY_MAC, {2, 0, 198, 18, 0, 11}) + Frame(protocol::CMD_QUERY_FINAL);
  // The QUERY action comes before any reply, as when the operator starts the chain.
  Bytes udpChain{MODE_UDP, QUERY};
  for (std::size_t at = 0; at < chain.size();) {  // one reply per datagram
    // A cut needs CR LF at its end and at least 7 bytes, so an earlier CR LF pair does not split a
    // frame. The scan has no bound of its own and relies on the chain ending in such a frame.
    std::size_t end = at + 1;
    while (!(chain[end - 1] == protocol::FRAME_LF && chain[end - 2] == protocol::FRAME_CR && end - at >= 7)) ++end;
    udpChain = udpChain + Received(Bytes(chain.begin() + static_cast<long>(at), chain.begin() + static_cast<long>(end)));
    at = end;
  }
  Write(folder, "query-chain-udp", udpChain);
  // The same replies as one step: byte-by-byte delivery has no datagram limit and ignores frame
  // borders.
  Write(folder, "query-chain-serial", Bytes{MODE_SERIAL | BYTE_BY_BYTE, QUERY} + Received(chain));

  const Bytes mac = Frame(protocol::CMD_QUERY_MAC, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
  // The second part runs to the end, so an odd length loses no byte.
  const auto half = static_cast<long>(mac.size() / 2);
  Write(folder, "split-frame",
        Bytes{MODE_UDP} + Received(Bytes(mac.begin(), mac.begin() + half)) + Received(Bytes(mac.begin() + half, mac.end())));
  Write(folder, "two-frames-one-datagram",
        Bytes{MODE_UDP} +
            Received(Frame(protocol::CMD_SEARCH, {198, 18, 0, 10}) + Frame(protocol::CMD_SEARCH, {198, 18, 0, 11})));
  // 1 + 399 bytes fill the assembler's 400 cells exactly, with no CR LF among them.
  Write(folder, "run-of-400-then-frame",
        Bytes{MODE_UDP} + Received(Bytes{protocol::FRAME_START} + Bytes(399, 0x41)) +
            Received(Frame(protocol::CMD_SET_IP, {0})));
  // 1 + 397 + 2 is again 400, but here the CR LF takes the last two cells.
  Write(folder, "run-of-400-cr-lf-at-end",
        Bytes{MODE_UDP} +
            Received(Bytes{protocol::FRAME_START} + Bytes(397, 0x42) + Bytes{protocol::FRAME_CR, protocol::FRAME_LF}));
  // With 600 zeros in front, the first step exceeds 512 bytes and is dropped together with the
  // frame at its end; only the second step reaches the protocol.
  Write(folder, "datagram-over-512-dropped",
        Bytes{MODE_UDP} + Received(Bytes(600, 0) + Frame(protocol::CMD_SET_IP, {0})) +
            Received(Frame(protocol::CMD_SET_IP, {1})));
  Write(folder, "garbage-before-frame",
        Bytes{MODE_SERIAL | BYTE_BY_BYTE} +
            Received(Bytes{0x00, 0x2A, 0x0D, 0x0A} + Frame(protocol::CMD_SEARCH, {10, 0, 0, 1})));
  // If the first reply opens a box, the next received step is consumed inside it.
  Write(folder, "reply-arrives-while-box-open",
        Bytes{MODE_UDP | NESTED} + Received(Frame(protocol::CMD_SET_IP, {0})) +
            Received(Frame(protocol::CMD_SEARCH, {198, 18, 0, 12})) + Received(Frame(protocol::CMD_SET_MASK, {1})));
  // Each address tag takes the four bytes after it. The second mask ends in 253 (binary 11111101),
  // so its one bits are not contiguous.
  Write(folder, "buttons-udp",
        Bytes{MODE_UDP | ANSWER_YES, SUBMIT_IP, 198, 18, 0, 20, SUBMIT_MASK, 255, 255, 255, 0, SUBMIT_MASK, 255, 255,
              255, 253, SUBMIT_GATEWAY, 198, 18, 0, 1, SUBMIT_IP_MODE, DHCP_CHECKED | STATIC_CHECKED, FACTORY_RESET,
              EMPTY_RING});
  // The byte after each SET_MODE is its value, not a new step.
  Write(folder, "buttons-across-modes",
        Bytes{MODE_NONE, QUERY, SET_MODE, MODE_SERIAL, QUERY, SET_MODE, MODE_UDP, SUBMIT_IP_MODE, DHCP_CHECKED,
              SET_MODE, MODE_NONE, FACTORY_RESET});
}

}  // namespace

int main(int argc, char** argv) { return fuzzing::SeedMain(argc, argv, WriteReplyPathSeeds); }
