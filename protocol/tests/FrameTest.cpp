// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "protocol/Frame.h"

namespace {

// Frames written as the hex bytes an operator would see on the wire.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  // Digits are upper case, so the expected texts must be too. Each byte gives its high nibble
  // first, 0x2A as "2A", with a space between bytes but none at either end.
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The name becomes part of the test's name, so it must be unique in the suite and hold only
// letters, digits or underscores. The wire text must match Hex's spacing exactly.
struct FrameCase {
  const char* name;
  std::uint8_t code;
  std::vector<std::uint8_t> payload;
  const char* wire;
};

class FrameBytesTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameBytesTest, BuildsTheExactBytes) {
  const FrameCase& c = GetParam();
  const auto frame = protocol::BuildCommandFrame(c.code, c.payload.data(), static_cast<int>(c.payload.size()));
  EXPECT_EQ(Hex(frame), c.wire);
  // The overhead is the 7 bytes around the payload: start, code, star, two checksum digits, CR and
  // LF.
  EXPECT_EQ(frame.size(), c.payload.size() + protocol::FRAME_OVERHEAD);
}

// The checksum in these rows is the exclusive or of code and payload, without the start byte or
// the star. For SetIp, 01 ^ C0 ^ A8 ^ 01 ^ 0A is 62, sent as the characters 36 32. In
// PayloadOfStars the four equal bytes cancel out and leave the code, 01.
INSTANTIATE_TEST_SUITE_P(
    CommandSet, FrameBytesTest,
    ::testing::Values(
        FrameCase{"QueryIpMode", protocol::CMD_QUERY_IP_MODE, {}, "24 10 2A 31 30 0D 0A"},
        FrameCase{"QueryIp", protocol::CMD_QUERY_IP, {}, "24 11 2A 31 31 0D 0A"},
        FrameCase{"QueryMask", protocol::CMD_QUERY_MASK, {}, "24 12 2A 31 32 0D 0A"},
        FrameCase{"QueryGateway", protocol::CMD_QUERY_GATEWAY, {}, "24 13 2A 31 33 0D 0A"},
        FrameCase{"QueryMac", protocol::CMD_QUERY_MAC, {}, "24 14 2A 31 34 0D 0A"},
        FrameCase{"QueryFinal", protocol::CMD_QUERY_FINAL, {}, "24 16 2A 31 36 0D 0A"},
        FrameCase{"Search", protocol::CMD_SEARCH, {}, "24 1B 2A 31 42 0D 0A"},
        FrameCase{"SetModeDhcp", protocol::CMD_SET_IP_MODE, {0x01}, "24 00 01 2A 30 31 0D 0A"},
        FrameCase{"SetModeStatic", protocol::CMD_SET_IP_MODE, {0x00}, "24 00 00 2A 30 30 0D 0A"},
        FrameCase{"SetIp", protocol::CMD_SET_IP, {192, 168, 1, 10}, "24 01 C0 A8 01 0A 2A 36 32 0D 0A"},
        FrameCase{"SetMask", protocol::CMD_SET_MASK, {255, 255, 255, 0}, "24 02 FF FF FF 00 2A 46 44 0D 0A"},
        FrameCase{"SetGateway", protocol::CMD_SET_GATEWAY, {192, 168, 1, 1}, "24 03 C0 A8 01 01 2A 36 42 0D 0A"},
        // Frame bytes inside the payload travel unescaped and are still summed.
        FrameCase{"PayloadOfStars", protocol::CMD_SET_IP, {42, 42, 42, 42}, "24 01 2A 2A 2A 2A 2A 30 31 0D 0A"},
        FrameCase{"PayloadOfFrameBytes", protocol::CMD_SET_IP, {36, 13, 10, 255}, "24 01 24 0D 0A FF 2A 44 44 0D 0A"},
        // A letter nibble is written in upper case: 0xAB as 41 42.
        FrameCase{"UpperCaseDigits", 0xAB, {}, "24 AB 2A 41 42 0D 0A"}),
    [](const ::testing::TestParamInfo<FrameCase>& tc) { return std::string(tc.param.name); });

TEST(FrameTest, FactoryResetIsThirtyBytesOfOffsetFiller) {
  const auto payload = protocol::FactoryResetPayload();
  const auto frame = protocol::BuildCommandFrame(protocol::CMD_FACTORY_RESET, payload.data(), static_cast<int>(payload.size()));
  // An ASSERT, because the indexing below relies on the length.
  ASSERT_EQ(frame.size(), 30u);
  EXPECT_EQ(frame[0], 0x24);
  EXPECT_EQ(frame[1], 0x55);
  // The payload is 23 bytes, each equal to its own offset in the frame, from 2 to 24.
  for (int offset = 2; offset <= 24; ++offset) EXPECT_EQ(frame[offset], offset) << "offset " << offset;
  // What is left is the star, the checksum and the line end. The offsets 2 to 24 combine to 19,
  // and 55 ^ 19 is 4C, sent as 34 43.
  EXPECT_EQ(Hex({frame.begin() + 25, frame.end()}), "2A 34 43 0D 0A");
}

}  // namespace
