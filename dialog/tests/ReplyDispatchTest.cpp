// SPDX-License-Identifier: MIT
// The reply assembler and dispatcher: bytes in, effects on the dialog and
// follow-up queries out.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dialog/testing/FakeHost.h"

namespace dialog_test {
namespace {

// "设置成功,重启后生效!" in GBK, written out independently of the product's copy.
const std::string RESTART_NOTICE =
    "\xc9\xe8\xd6\xc3\xb3\xc9\xb9\xa6\x2c\xd6\xd8\xc6\xf4\xba\xf3\xc9\xfa\xd0\xa7\x21";
const std::string SUCCESS_BOX = "box Configuration Successful! | (app name) | 0x0";
const std::string FAILURE_BOX = "box Configuration Failed! | (app name) | 0x0";

class ProtocolFixture {
 protected:
  FakeHost host;
  CUDPComm udp;
  CSerialPort serial;
  RecordingProtocol protocol{host, udp, serial};
};

struct ReplyCase {
  const char* name;
  const char* received;  // bytes as they arrive, one by one
  Log expected;          // effects in order; "send" lines are follow-up queries
};

class ReplyDispatchTest : public ProtocolFixture,
                          public ::testing::TestWithParam<std::tuple<ReplyCase, ConnectionMode>> {};

TEST_P(ReplyDispatchTest, ActsOnTheReply) {
  const auto& [c, mode] = GetParam();
  protocol.connectionMode = mode;
  protocol.Feed(c.received);
  EXPECT_EQ(host.log, ExpectedIn(mode, c.expected));
}

const ReplyCase REPLY_CASES[] = {
    // Assembling.
    {"StrayBytesBeforeTheFrame", "41 42 24 10 2A 31 30 0D 0A", {}},  // byte 0 reads 0x2A
    {"FourByteFrameReadsItsCrLfAsPayload", "24 10 0D 0A", {}},
    {"ShortFrameReadsZerosPastItsEnd", "24 11 0D 0A",
     {"address Ip 13.10.0.0", "transfer in", "send 24 12 2A 31 32 0D 0A"}},
    {"PayloadCrLfEndsTheFrameEarly", "24 11 C0 0D 0A 01 2A 37 38 0D 0A",
     {"address Ip 192.13.10.0", "transfer in", "send 24 12 2A 31 32 0D 0A"}},
    {"TwoRepliesBackToBack", "24 00 00 2A 30 30 0D 0A 24 1B C6 12 00 05 2A 43 41 0D 0A",
     {SUCCESS_BOX, "line 198.18.0.5", "transfer in"}},
    // The query chain, one step per reply.
    {"IpModeStatic", "24 10 00 2A 31 30 0D 0A",
     {"radio Dhcp off", "radio Static on", "send 24 11 2A 31 31 0D 0A"}},
    {"IpModeDhcp", "24 10 01 2A 31 31 0D 0A",
     {"radio Dhcp on", "radio Static off", "send 24 11 2A 31 31 0D 0A"}},
    {"IpModeUnknownStopsTheChain", "24 10 02 2A 31 32 0D 0A", {}},
    {"IpAddress", "24 11 C0 A8 01 0A 2A 37 32 0D 0A",
     {"address Ip 192.168.1.10", "transfer in", "send 24 12 2A 31 32 0D 0A"}},
    {"WrongChecksumIsIgnored", "24 11 C0 A8 01 0A 2A 30 30 0D 0A",
     {"address Ip 192.168.1.10", "transfer in", "send 24 12 2A 31 32 0D 0A"}},
    {"AddressOctet255", "24 11 FF FF FF FF 2A 31 31 0D 0A",
     {"address Ip 255.255.255.255", "transfer in", "send 24 12 2A 31 32 0D 0A"}},
    {"Mask", "24 12 FF FF FF 00 2A 45 44 0D 0A",
     {"address Mask 255.255.255.0", "transfer out", "send 24 13 2A 31 33 0D 0A"}},
    {"Gateway", "24 13 C0 A8 01 01 2A 37 42 0D 0A",
     {"address Gateway 192.168.1.1", "transfer out", "send 24 14 2A 31 34 0D 0A"}},
    {"Mac", "24 14 00 1A 2B 3C 4D 5E 2A 30 41 0D 0A",
     {"mac 00 1A 2B 3C 4D 5E", "transfer out", "send 24 16 2A 31 36 0D 0A"}},
    {"MacOctetFF", "24 14 FF FF FF FF FF FF 2A 31 34 0D 0A",
     {"mac FF FF FF FF FF FF", "transfer out", "send 24 16 2A 31 36 0D 0A"}},
    {"FinalReplyEndsTheChain", "24 16 2A 31 36 0D 0A", {}},
    // Discovery: every reply is listed, repeats included.
    {"SearchRepliesFromOneDeviceTwice", "24 1B C6 12 00 05 2A 43 41 0D 0A 24 1B C6 12 00 05 2A 43 41 0D 0A",
     {"line 198.18.0.5", "transfer in", "line 198.18.0.5", "transfer in"}},
    // Acknowledgements.
    {"AckSuccess", "24 00 00 2A 30 30 0D 0A", {SUCCESS_BOX}},
    {"AckFailure", "24 00 01 2A 30 31 0D 0A", {FAILURE_BOX}},
    {"AckOtherStatusShowsNothing", "24 00 02 2A 30 32 0D 0A", {}},
    {"AckRestartRequired", "24 04 00 2A 30 34 0D 0A", {"box " + RESTART_NOTICE + " | (app name) | 0x0"}},
    {"AckRestartRequiredFailure", "24 04 01 2A 30 35 0D 0A", {FAILURE_BOX}},
    {"AckOfCode05", "24 05 00 2A 30 35 0D 0A", {SUCCESS_BOX}},
    {"AckOfLastSetCode", "24 0A 01 2A 30 42 0D 0A", {FAILURE_BOX}},
    {"AckOfFactoryReset", "24 55 00 2A 35 35 0D 0A", {SUCCESS_BOX}},
    {"CodePastTheAckRangeIsIgnored", "24 0B 00 2A 30 42 0D 0A", {}},
    {"UnknownCodeIsIgnored", "24 20 00 2A 32 30 0D 0A", {}},
};

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyDispatchTest,
    ::testing::Combine(::testing::ValuesIn(REPLY_CASES),
                       ::testing::Values(ConnectionMode::Udp, ConnectionMode::Serial, ConnectionMode::None)),
    CaseAndModeName<ReplyCase>);

class ReplyAssemblerTest : public ProtocolFixture, public ::testing::Test {
 protected:
  void SetUp() override { protocol.connectionMode = ConnectionMode::Udp; }

  // `count` bytes that hold no CR LF pair.
  void FeedFiller(int count) {
    for (int i = 0; i < count; ++i) protocol.OnDeviceByte(0x33);
  }
};

TEST_F(ReplyAssemblerTest, DropsAFullBufferAndStartsOverWithTheNextByte) {
  // An unfinished address reply fills the buffer...
  protocol.Feed("24 11 C0 A8 01 0A");
  FeedFiller(DeviceProtocol::REPLY_BUFFER_SIZE - 6);
  EXPECT_EQ(protocol.ReplyCount(), DeviceProtocol::REPLY_BUFFER_SIZE);
  EXPECT_TRUE(host.log.empty());

  // ...the next byte takes cell 0...
  protocol.Feed("24");
  EXPECT_EQ(protocol.ReplyCount(), 1);

  // ...and a short frame then reads the dropped frame's bytes past its end.
  protocol.Feed("11 0D 0A");
  EXPECT_EQ(host.log, (Log{"address Ip 13.10.1.10", "transfer in", "udp 24 12 2A 31 32 0D 0A"}));
  EXPECT_EQ(protocol.ReplyCount(), 0);
}

TEST_F(ReplyAssemblerTest, DispatchesAFrameOfExactlyTheBufferSize) {
  protocol.Feed("24 1B C6 12 00 07");
  FeedFiller(DeviceProtocol::REPLY_BUFFER_SIZE - 8);
  protocol.Feed("0D 0A");
  EXPECT_EQ(host.log, (Log{"line 198.18.0.7", "transfer in"}));
  EXPECT_EQ(protocol.ReplyCount(), 0);
}

TEST_F(ReplyAssemblerTest, ReadsBytesPassedAsSignedCharsAsUnsigned) {
  // A transport that hands over plain chars gives -1 for 0xFF.
  for (int value : {0x24, 0x11, -1, -1, -1, -2, 0x2A, 0x31, 0x31, 0x0D, 0x0A}) protocol.OnDeviceByte(value);
  EXPECT_EQ(host.log, (Log{"address Ip 255.255.255.254", "transfer in", "udp 24 12 2A 31 32 0D 0A"}));
}

TEST_F(ReplyAssemblerTest, BytesArrivingWhileAnAcknowledgementIsShownFormFramesOfTheirOwn) {
  // While the first box is open a second acknowledgement arrives whole,
  // followed by the start of an address reply.
  host.whileBoxOpen = [this] { protocol.Feed("24 00 01 2A 30 31 0D 0A 24 11 C0"); };
  protocol.Feed("24 00 00 2A 30 30 0D 0A");
  EXPECT_EQ(host.log, (Log{SUCCESS_BOX, FAILURE_BOX}));

  // The started reply survives the end of the outer box and completes later.
  EXPECT_EQ(protocol.ReplyCount(), 3);
  protocol.Feed("A8 01 0A 2A 37 32 0D 0A");
  EXPECT_EQ(host.log, (Log{SUCCESS_BOX, FAILURE_BOX, "address Ip 192.168.1.10", "transfer in",
                           "udp 24 12 2A 31 32 0D 0A"}));
}

TEST_F(ReplyAssemblerTest, KeepsAPartialFrameAcrossAChangeOfConnectionMode) {
  protocol.Feed("24 10 01");
  protocol.connectionMode = ConnectionMode::None;
  protocol.Feed("2A 31 31 0D 0A");
  EXPECT_EQ(host.log, (Log{"radio Dhcp on", "radio Static off"}));
}

}  // namespace
}  // namespace dialog_test
