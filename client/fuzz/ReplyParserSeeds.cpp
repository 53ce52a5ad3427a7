// SPDX-License-Identifier: MIT
// Writes the seeds of fuzz_client_replies (its layout: ReplyParserFuzzer.cpp,
// a byte that picks where to cut, then the bytes): each reply a device gives,
// noise before a frame, a frame cut short, and two frames in one piece.

#include <cstdint>
#include <filesystem>

#include "protocol/Codes.h"
#include "protocol/fuzz/SeedKit.h"

namespace {

using fuzzing::Frame;
using fuzzing::Write;
using fuzzing::operator+;
using protocol::Bytes;

// The bytes, cut into pieces of `step` + 1.
Bytes CutEvery(std::uint8_t step, const Bytes& bytes) { return Bytes{step} + bytes; }

void WriteReplyParserSeeds(const std::filesystem::path& folder) {
  Write(folder, "mode-static", CutEvery(0, Frame(protocol::CMD_QUERY_IP_MODE, {0})));
  Write(folder, "ip", CutEvery(3, Frame(protocol::CMD_QUERY_IP, {198, 18, 0, 10})));
  Write(folder, "ip-13-10", CutEvery(5, Frame(protocol::CMD_QUERY_IP, {13, 10, 0, 1})));
  Write(folder, "mac", CutEvery(1, Frame(protocol::CMD_QUERY_MAC, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})));
  Write(folder, "final", CutEvery(0, Frame(protocol::CMD_QUERY_FINAL)));
  Write(folder, "search", CutEvery(2, Frame(protocol::CMD_SEARCH, {198, 18, 0, 11})));
  Write(folder, "ack-restart", CutEvery(0, Frame(protocol::CMD_SET_RESTART_REQUIRED, {0})));
  Write(folder, "ack-fail", CutEvery(7, Frame(protocol::CMD_FACTORY_RESET, {1})));
  Write(folder, "noise-then-frame",
        CutEvery(2, Bytes{'A', 'B', protocol::FRAME_START, 0x99} + Frame(protocol::CMD_QUERY_IP_MODE, {1})));
  Write(folder, "short-frame",
        CutEvery(0, Bytes{protocol::FRAME_START, protocol::CMD_QUERY_IP, protocol::FRAME_CR, protocol::FRAME_LF} +
                        Frame(protocol::CMD_QUERY_FINAL)));
  Write(folder, "two-in-one", CutEvery(15, Frame(protocol::CMD_QUERY_MASK, {255, 255, 255, 0}) +
                                               Frame(protocol::CMD_QUERY_GATEWAY, {198, 18, 0, 1})));
}

}  // namespace

int main(int argc, char** argv) { return fuzzing::SeedMain(argc, argv, WriteReplyParserSeeds); }
