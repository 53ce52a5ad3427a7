// SPDX-License-Identifier: MIT
// Reply frames read by the length their code fixes: each known code, lengths
// that do not fit, payloads holding CR LF, several frames or a frame in pieces.
#include <gtest/gtest.h>

#include "client/ReplyFrames.h"
#include "protocol/Frame.h"
#include "protocol/testing/FrameTestSupport.h"

namespace client {
namespace {

using protocol::testing::Framed;
using protocol::testing::Join;

// One datagram and the replies it must yield, in order. An empty expected list means the bytes
// must yield no reply at all, which is how the rejected frames are written.
struct Case {
  const char* name;
  protocol::Bytes datagram;
  std::vector<protocol::FrameParts> expected;
};

class ReplyFramesTest : public testing::TestWithParam<Case> {};

// Each datagram goes through ParseReplies on its own, so no bytes are carried from one case to the
// next.
TEST_P(ReplyFramesTest, ReadsExactlyTheFramesOfTheirCodesLength) {
  const Case& c = GetParam();
  const std::vector<protocol::FrameParts> replies = ParseReplies(c.datagram.data(), c.datagram.size());
  // This must stop the test on a mismatch, because the loop below indexes both lists by the same
  // position.
  ASSERT_EQ(replies.size(), c.expected.size());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].code, c.expected[i].code) << i;
    EXPECT_EQ(replies[i].payload, c.expected[i].payload) << i;
  }
}

const protocol::Bytes MAC{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// The rows pin down that the code, not the CR LF, decides where a payload ends: 13, 10, 0, 1 under
// 0x11 comes back as four bytes, although it begins with CR LF. A frame of the wrong length is
// dropped without taking the next one along: 0x11 with two bytes gives nothing, and the 0x12 frame
// behind it is still read. The names become part of the test names, so each must be unique and
// hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyFramesTest,
    testing::Values(
        Case{"ModeReply", Framed(0x10, {1}), {{0x10, {1}}}},
        Case{"AddressReply", Framed(0x11, {192, 168, 1, 10}), {{0x11, {192, 168, 1, 10}}}},
        Case{"MacReply", Framed(0x14, MAC), {{0x14, MAC}}},
        Case{"FinalReplyIsEmpty", Framed(0x16, {}), {{0x16, {}}}},
        Case{"SearchReply", Framed(0x1B, {198, 18, 0, 10}), {{0x1B, {198, 18, 0, 10}}}},
        Case{"RestartAcknowledgement", Framed(0x04, {0}), {{0x04, {0}}}},
        Case{"ResetAcknowledgement", Framed(0x55, {1}), {{0x55, {1}}}},
        Case{"AddressHoldingCrLfIsNotCutShort", Framed(0x11, {13, 10, 0, 1}), {{0x11, {13, 10, 0, 1}}}},
        Case{"AddressHoldingDollarAndStar", Framed(0x13, {0x24, 0x2A, 0x24, 0x0D}), {{0x13, {0x24, 0x2A, 0x24, 0x0D}}}},
        Case{"ChecksumIsNotChecked", protocol::Bytes{0x24, 0x10, 0x00, 0x2A, 0x39, 0x39, 0x0D, 0x0A}, {{0x10, {0}}}},
        Case{"TwoRepliesInOneDatagram", Join({Framed(0x12, {255, 255, 255, 0}), Framed(0x13, {10, 0, 0, 1})}),
             {{0x12, {255, 255, 255, 0}}, {0x13, {10, 0, 0, 1}}}},
        Case{"NoiseBeforeAndBetween", Join({protocol::Bytes{0x41, 0x0D, 0x0A}, Framed(0x10, {0}), protocol::Bytes{0x24}, Framed(0x16, {})}),
             {{0x10, {0}}, {0x16, {}}}},
        Case{"AddressReplyOneByteShort", Framed(0x11, {192, 168, 1}), {}},
        Case{"AcknowledgementWithoutStatus", Framed(0x01, {}), {}},
        Case{"FinalReplyWithAPayload", Framed(0x16, {7}), {}},
        Case{"MacReplyOneByteLong", Framed(0x14, {1, 2, 3, 4, 5, 6, 7}), {}},
        Case{"UnknownCode", Framed(0x20, {1, 2, 3, 4}), {}},
        Case{"ShortReplyDoesNotSwallowTheNext", Join({Framed(0x11, {1, 2}), Framed(0x12, {255, 0, 0, 0})}),
             {{0x12, {255, 0, 0, 0}}}},
        Case{"FrameCutOff", protocol::Bytes{0x24, 0x11, 192, 168}, {}},
        Case{"OversizedPaddingAfterTheFrame", Join({Framed(0x10, {1}), protocol::Bytes(600, 0)}), {{0x10, {1}}}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The check comes before each Feed, so it covers the state after every byte but the last; a reply
// given early would fail it.
TEST(ReplyStreamTest, AFrameInPiecesIsReadWhenItsLastByteArrives) {
  const protocol::Bytes frame = Framed(0x14, MAC);
  ReplyStream stream;
  std::vector<protocol::FrameParts> replies;
  for (std::uint8_t byte : frame) {
    EXPECT_TRUE(replies.empty());
    // Feed adds to the same list each time. The pointer is to the loop's own copy of the byte, so
    // the stream has to keep what it needs between calls.
    stream.Feed(&byte, 1, replies);
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].payload, MAC);
}

TEST(ReplyStreamTest, ClearDropsAnUnfinishedFrame) {
  const protocol::Bytes frame = Framed(0x11, {10, 0, 0, 1});
  ReplyStream stream;
  std::vector<protocol::FrameParts> replies;
  // Five bytes are the start byte, the code and 10, 0, 0, one short of the address.
  stream.Feed(frame.data(), 5, replies);
  stream.Clear();
  // Without the Clear, these bytes would complete the frame and give a reply.
  stream.Feed(frame.data() + 5, frame.size() - 5, replies);
  EXPECT_TRUE(replies.empty());
}

// A set command or the factory reset takes its own code or 0x04, while a query takes only its own.
TEST(AnswersTest, ConfigurationAcceptsItsOwnCodeOrTheRestartAcknowledgement) {
  struct Row {
    std::uint8_t command, reply;
    bool answers;
  };
  const Row rows[] = {
      {protocol::CMD_SET_IP, 0x01, true},        {protocol::CMD_SET_IP, 0x04, true},          {protocol::CMD_SET_MASK, 0x04, true},
      {protocol::CMD_FACTORY_RESET, 0x55, true}, {protocol::CMD_FACTORY_RESET, 0x04, true},  {protocol::CMD_SET_IP, 0x02, false},
      {protocol::CMD_QUERY_IP, 0x11, true},      {protocol::CMD_QUERY_IP, 0x04, false},      {protocol::CMD_QUERY_IP_MODE, 0x11, false},
  };
  for (const Row& row : rows) {
    // The payload is one zero byte in every row, even for 0x11, so only the codes differ between
    // rows.
    EXPECT_EQ(Answers(row.command, protocol::FrameParts{row.reply, {0}}), row.answers)
        << "command " << int{row.command} << " reply " << int{row.reply};
  }
}

}  // namespace
}  // namespace client
