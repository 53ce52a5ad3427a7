// SPDX-License-Identifier: MIT
// The faults a device can be told to make, on the replies they change.
#include <gtest/gtest.h>

#include "tools/device/CommandHandler.h"
#include "tools/device/Faults.h"
#include "tools/device/Simulator.h"
#include "protocol/Frame.h"
#include "tools/device/tests/SimulatorTestSupport.h"

namespace device {
namespace {

// Turns fault rules written as text into FaultRule values with ParseFaultRule, hands them to
// Transmit together with a finished reply, and compares the resulting transmissions byte for byte
// as hex text. A table of cases covers single faults, filters by device and command, and
// combinations. Further tests drive a whole Simulator to see when a setting takes effect, count
// how a share spreads over a range of addresses, and check the messages for rules that do not
// parse.
constexpr const char* SEARCH_REPLY = "24 1B C6 12 00 0A 2A 43 35 0D 0A";  // from 198.18.0.10
// Between the 24 and the 2A stand the command and its data; the two characters after the 2A are
// their XOR as hex text. Here 01 ^ 00 = 01 gives 30 31, and in the search reply 1B ^ C6 ^ 12 ^ 00
// ^ 0A = C5 gives 43 35. A changed byte in an expected frame therefore needs a new checksum too.
constexpr const char* SET_IP_ACK = "24 01 00 2A 30 31 0D 0A";

struct FaultCase {
  const char* name;
  // Parsed in this order and passed to Transmit as one list, so a case can combine several faults.
  std::vector<const char*> rules;
  std::uint8_t command;         // CMD_SEARCH (reply: the address) or CMD_SET_IP (an acknowledgement)
  // An empty list means that the device must stay silent.
  std::vector<const char*> wire;  // each transmission's bytes
  // Expected on every transmission of the case, not just the first.
  int delayMs;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, ShapesTheReply) {
  const FaultCase& c = GetParam();
  std::vector<FaultRule> rules;
  for (const char* text : c.rules) {
    const auto rule = ParseFaultRule(text);
    // Stops the case here, because the next line dereferences the rule.
    ASSERT_TRUE(rule) << text << ": " << rule.Why();
    rules.push_back(*rule);
  }
  const protocol::Ipv4 device = *protocol::ParseIpv4("198.18.0.10");
  const protocol::FrameParts reply = c.command == protocol::CMD_SEARCH ? protocol::FrameParts{protocol::CMD_SEARCH, {0xC6, 0x12, 0x00, 0x0A}}
                                              : protocol::FrameParts{protocol::CMD_SET_IP, {protocol::STATUS_SUCCESS}};
  const auto sent = Transmit(rules, device, c.command, reply);
  // Has to be fatal: the loop below indexes c.wire by the position in sent.
  ASSERT_EQ(sent.size(), c.wire.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(HexBytes(sent[i].bytes), c.wire[i]) << "transmission " << i;
    EXPECT_EQ(sent[i].delay.count(), c.delayMs);
  }
}

// The search reply is 11 bytes long, so counting from 11 up to 600 appends 589 zero bytes and
// makes 600 in all. The string lives at namespace scope because the Oversize case keeps just a
// pointer into it.
const std::string OVERSIZE = [] {
  std::string wire = SEARCH_REPLY;
  for (int i = 11; i < 600; ++i) wire += " 00";
  return wire;
}();

// The checksum fault shows as inverted bits: C5 becomes 3A (33 41), and with a failure status 01 ^
// 01 = 00 becomes FF (46 46). A split reply of 11 bytes goes out as 5 and 6. Filter codes may be
// hex or decimal, so cmd=27 matches the search command 1B. The names feed the generator at the end
// and must be unique and free of blanks and punctuation, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"NoFault", {}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 0},
        FaultCase{"NoReply", {"none"}, protocol::CMD_SEARCH, {}, 0},
        FaultCase{"LateReply", {"delay=250"}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 250},
        FaultCase{"WrongChecksum", {"checksum"}, protocol::CMD_SEARCH, {"24 1B C6 12 00 0A 2A 33 41 0D 0A"}, 0},
        FaultCase{"SplitInTwo", {"split"}, protocol::CMD_SEARCH, {"24 1B C6 12 00", "0A 2A 43 35 0D 0A"}, 0},
        FaultCase{"TwoInOne", {"double"}, protocol::CMD_SEARCH, {"24 1B C6 12 00 0A 2A 43 35 0D 0A 24 1B C6 12 00 0A 2A 43 35 0D 0A"}, 0},
        FaultCase{"Oversize", {"oversize"}, protocol::CMD_SEARCH, {OVERSIZE.c_str()}, 0},
        FaultCase{"FailureStatus", {"fail"}, protocol::CMD_SET_IP, {"24 01 01 2A 30 30 0D 0A"}, 0},
        FaultCase{"OtherStatus", {"status=7"}, protocol::CMD_SET_IP, {"24 01 07 2A 30 36 0D 0A"}, 0},
        FaultCase{"StatusLeavesOtherRepliesAlone", {"status=7"}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 0},
        FaultCase{"OtherDeviceIsUnaffected", {"none,dev=198.18.0.11"}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 0},
        FaultCase{"OtherCommandIsUnaffected", {"none,cmd=0x10"}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 0},
        FaultCase{"MatchingDeviceAndCommand", {"none,dev=198.18.0.10,cmd=27"}, protocol::CMD_SEARCH, {}, 0},
        FaultCase{"FaultsCombine", {"fail,cmd=0x01", "checksum", "delay=40"}, protocol::CMD_SET_IP, {"24 01 01 2A 46 46 0D 0A"}, 40},
        FaultCase{"RestartRequired", {"restart"}, protocol::CMD_SET_IP, {"24 04 00 2A 30 34 0D 0A"}, 0},
        FaultCase{"RestartLeavesOtherRepliesAlone", {"restart"}, protocol::CMD_SEARCH, {SEARCH_REPLY}, 0},
        FaultCase{"RestartKeepsAFailureAsItIs", {"restart", "fail"}, protocol::CMD_SET_IP, {"24 01 01 2A 30 30 0D 0A"}, 0},
        FaultCase{"AckNotAnsweredWhenSilenced", {"split", "none,cmd=1"}, protocol::CMD_SET_IP, {}, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(RestartFaultTest, TheSettingWaitsForTheRestart) {
  // Limited to the set-mask command, so the gateway command below serves as the unaffected
  // comparison.
  const auto rule = ParseFaultRule("restart,cmd=0x02");
  ASSERT_TRUE(rule) << rule.Why();
  DeviceTable table;
  table.Add(MakeDevice(DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.10"))));
  Simulator simulator(std::move(table), {*rule});
  // The temporary Bytes lives until the end of the full expression, so its data() stays valid
  // during the call.
  const protocol::Bytes setMask = protocol::BuildCommandFrame(protocol::CMD_SET_MASK, protocol::Bytes{255, 255, 0, 0}.data(), 4);
  const protocol::Bytes setGateway = protocol::BuildCommandFrame(protocol::CMD_SET_GATEWAY, protocol::Bytes{198, 18, 0, 254}.data(), 4);

  const auto maskAnswer = simulator.Answer(0, setMask);
  const auto gatewayAnswer = simulator.Answer(0, setGateway);

  ASSERT_EQ(maskAnswer.size(), 1u);
  // The acknowledgement carries code 04 in place of the command's own 02; the gateway answer below
  // keeps its 03.
  EXPECT_EQ(HexBytes(maskAnswer[0].bytes), "24 04 00 2A 30 34 0D 0A");
  EXPECT_EQ(simulator.Devices().At(0).settings.mask, 0xFFFFFF00u);  // unchanged until a restart
  ASSERT_EQ(gatewayAnswer.size(), 1u);
  EXPECT_EQ(HexBytes(gatewayAnswer[0].bytes), "24 03 00 2A 30 33 0D 0A");
  EXPECT_EQ(simulator.Devices().At(0).settings.gateway, *protocol::ParseIpv4("198.18.0.254"));

  // Applies the mask that was held back. The gateway was changed after the mask was held, so a
  // restart that put back an older copy of the settings would show up in the last check.
  simulator.Devices().Restart(0);
  EXPECT_EQ(simulator.Devices().At(0).settings.mask, 0xFFFF0000u);
  EXPECT_EQ(simulator.Devices().At(0).settings.gateway, *protocol::ParseIpv4("198.18.0.254"));  // not lost by the restart
}

// A share covers about that part of a range, the same devices every time,
// and not a block of neighbours (a late quarter must not be one /26).
TEST(FaultShareTest, CoversThatPartOfTheDevicesSpreadOverTheRange) {
  // Counts the late devices in a run of consecutive addresses and reports the longest unbroken row
  // of late neighbours through longestRun.
  const auto countLate = [](const char* text, protocol::Ipv4 first, int devices, int* longestRun) {
    const auto rule = ParseFaultRule(text);
    EXPECT_TRUE(rule) << rule.Why();
    int late = 0, run = 0;
    *longestRun = 0;
    for (protocol::Ipv4 a = first; a < first + static_cast<protocol::Ipv4>(devices); ++a) {
      const auto sent = Transmit({*rule}, a, protocol::CMD_SEARCH, protocol::FrameParts{protocol::CMD_SEARCH, {0xC6, 0x12, 0x00, 0x0A}});
      // Late means exactly one transmission with a delay above zero.
      const bool isLate = sent.size() == 1 && sent[0].delay.count() > 0;
      late += isLate;
      // A device that is on time ends the current row.
      run = isLate ? run + 1 : 0;
      *longestRun = std::max(*longestRun, run);
      // Asks again for the same address with a different reply; the choice must depend on neither
      // the repetition nor the payload.
      EXPECT_EQ(isLate, Transmit({*rule}, a, protocol::CMD_SEARCH, protocol::FrameParts{protocol::CMD_SEARCH, {}})[0].delay.count() > 0);
    }
    return late;
  };
  const protocol::Ipv4 first = *protocol::ParseIpv4("198.18.0.10");
  int run = 0;
  const int quarter = countLate("delay=300,share=25", first, 2000, &run);
  // A quarter of 2000 is 500, and the bounds leave a margin of 100 on either side.
  EXPECT_GT(quarter, 400);
  EXPECT_LT(quarter, 600);
  // A solid /26 would give a row of 64, whereas an even scatter of one in four hardly ever reaches
  // 12.
  EXPECT_LT(run, 12);
  // The ends of the scale are exact: 0 picks no device and 100 picks all 200.
  EXPECT_EQ(countLate("delay=300,share=0", first, 200, &run), 0);
  EXPECT_EQ(countLate("delay=300,share=100", first, 200, &run), 200);
}

// Several cases sit just past a limit: 256 and 0x100 do not fit in a byte, and 101 and -1 lie on
// either side of the 0 to 100 share. oversize and checksum are refused because they were given a
// value at all.
TEST(FaultRuleTest, BadRulesSayWhatIsWrong) {
  const struct {
    const char* text;
    const char* mentions;
  } cases[] = {
      {"bogus", "unknown fault 'bogus'"},     {"delay", "needs a value"},
      {"delay=soon", "bad value"},            {"status=256", "bad value"},
      {"oversize=100", "bad value"},          {"checksum=3", "bad value"},
      {"none,dev=198.18.0", "bad device"},    {"none,cmd=0x100", "bad command code"},
      {"none,port=23", "unknown fault filter"}, {"none,share=101", "bad share"},
      {"none,share=-1", "bad share"},
  };
  for (const auto& c : cases) {
    const auto rule = ParseFaultRule(c.text);
    EXPECT_FALSE(rule) << c.text;
    // Looks for a fragment, so the rest of the message can be reworded without breaking the test.
    EXPECT_NE(rule.Why().find(c.mentions), std::string::npos) << c.text << " gave: " << rule.Why();
  }
}

}  // namespace
}  // namespace device
