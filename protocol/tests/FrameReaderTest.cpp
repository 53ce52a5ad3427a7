// SPDX-License-Identifier: MIT
// The frame reader at its edges, in the command direction (what a device
// reads). The reply direction's cases are the client's (client/tests).
#include <gtest/gtest.h>

#include <string>

#include "protocol/Frame.h"
#include "protocol/FrameReader.h"
#include "protocol/testing/FrameTestSupport.h"

namespace protocol {
namespace {

using testing::Framed;
using testing::Join;

struct Case {
  const char* name;
  Bytes bytes;
  std::vector<Bytes> frames;  // as the reader gives them
};

class CommandReaderTest : public ::testing::TestWithParam<Case> {};

// Fed at once and fed a byte at a time, the reader gives the same frames.
TEST_P(CommandReaderTest, EndsEachFrameWhereItsCodeAllows) {
  const Case& c = GetParam();
  FrameReader whole(Direction::Command);
  std::vector<Bytes> frames;
  whole.Feed(c.bytes.data(), c.bytes.size(), frames);
  EXPECT_EQ(frames, c.frames);

  FrameReader bytewise(Direction::Command);
  std::vector<Bytes> pieces;
  for (std::uint8_t byte : c.bytes) bytewise.Feed(&byte, 1, pieces);
  EXPECT_EQ(pieces, c.frames);
}

const Bytes CR_LF_ADDRESS = Framed(CMD_SET_IP, {13, 10, 0, 1});
const Bytes SHORT_SET = Framed(CMD_SET_IP, {1, 2});
const Bytes SEARCH = Framed(CMD_SEARCH, {});

INSTANTIATE_TEST_SUITE_P(
    Edges, CommandReaderTest,
    ::testing::Values(
        Case{"PayloadHoldingCrLfIsNotCutShort", CR_LF_ADDRESS, {CR_LF_ADDRESS}},
        Case{"NoiseBeforeTheStartIsDropped", Join({Bytes{0x41, 0x0D, 0x0A}, SEARCH}), {SEARCH}},
        Case{"UnknownCodeEndsAtTheFirstCrLf", Join({Bytes{0x24, 0x15, 0x0D, 0x0A}, SEARCH}),
             {Bytes{0x24, 0x15, 0x0D, 0x0A}, SEARCH}},
        // A frame too short for its code runs on to the next CR LF after
        // its length; ParseCommandFrame then refuses it.
        Case{"ShortFrameRunsOnToTheNextEnd", Join({SHORT_SET, SEARCH}), {Join({SHORT_SET, SEARCH})}},
        Case{"RunWithoutAnEndIsDroppedAtTheCap", Join({Bytes{0x24, 0x15}, Bytes(510, 0x41), SEARCH}), {SEARCH}},
        Case{"FrameOfExactlyTheCapIsRead", Join({Bytes{0x24, 0x15}, Bytes(508, 0x41), Bytes{0x0D, 0x0A}}),
             {Join({Bytes{0x24, 0x15}, Bytes(508, 0x41), Bytes{0x0D, 0x0A}})}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(FramePartsTest, CodeAndPayloadOfAFrame) {
  const FrameParts parts = PartsOf(CR_LF_ADDRESS);
  EXPECT_EQ(parts.code, CMD_SET_IP);
  EXPECT_EQ(parts.payload, (Bytes{13, 10, 0, 1}));
}

}  // namespace
}  // namespace protocol
