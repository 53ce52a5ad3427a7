// SPDX-License-Identifier: MIT
// What each command does to a simulated device and the exact reply bytes.
#include <gtest/gtest.h>

#include "protocol/testing/SettingsWalk.h"
#include "tools/device/CommandHandler.h"
#include "tools/device/DeviceModel.h"
#include "tools/device/tests/SimulatorTestSupport.h"

namespace device {
namespace {

using testing::Command;
using testing::Exchange;

// Checks command handling at three levels: byte dialogs through a whole Simulator, queries put
// straight to HandleCommand, and address lookup in DeviceTable. The dialogs are table driven: the
// steps of a case share one simulator, so a setting changed by one step shows in the next query,
// while each case starts from a new device. Expected replies are hex text made of '$', code,
// payload, '*', two check digits in ASCII, CR and LF. The check value is the XOR of code and
// payload: for 1B C6 12 00 0A it is C5, written 43 35.
struct Step {
  protocol::Bytes command;
  const char* reply;  // hex; "" when the device must stay silent
};

struct DialogCase {
  const char* name;
  std::vector<Step> steps;  // run in order on one fresh device 198.18.0.10
};

class DeviceDialogTest : public ::testing::TestWithParam<DialogCase> {};

// EXPECT rather than ASSERT lets the dialog run on after a mismatch. Later steps build on earlier
// ones, so the first failing step is the one to look at; the index in the message finds it.
TEST_P(DeviceDialogTest, AnswersEachCommandByteForByte) {
  Simulator simulator = testing::OneDevice(DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.10")));
  int index = 0;
  for (const Step& step : GetParam().steps) {
    EXPECT_EQ(Exchange(simulator, step.command), step.reply) << "step " << index;
    ++index;
  }
}

// A factory reset must carry this exact filler. The case that sends 23 zero bytes instead expects
// a refusal and an unchanged gateway.
const protocol::Bytes RESET = protocol::FactoryResetPayload();

INSTANTIATE_TEST_SUITE_P(
    Commands, DeviceDialogTest,
    ::testing::Values(
        DialogCase{"SearchAndQueriesGiveTheDefaults",
                   {{Command(protocol::CMD_SEARCH), "24 1B C6 12 00 0A 2A 43 35 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP_MODE), "24 10 00 2A 31 30 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP), "24 11 C6 12 00 0A 2A 43 46 0D 0A"},
                    {Command(protocol::CMD_QUERY_MASK), "24 12 FF FF FF 00 2A 45 44 0D 0A"},
                    {Command(protocol::CMD_QUERY_GATEWAY), "24 13 C6 12 00 01 2A 43 36 0D 0A"},
                    {Command(protocol::CMD_QUERY_MAC), "24 14 02 00 C6 12 00 0A 2A 43 38 0D 0A"},
                    {Command(protocol::CMD_QUERY_FINAL), "24 16 2A 31 36 0D 0A"}}},
        DialogCase{"ModeChangesOnlyToDhcpOrStatic",
                   {{Command(protocol::CMD_SET_IP_MODE, {0x01}), "24 00 00 2A 30 30 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP_MODE), "24 10 01 2A 31 31 0D 0A"},
                    {Command(protocol::CMD_SET_IP_MODE, {0x02}), "24 00 01 2A 30 31 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP_MODE), "24 10 01 2A 31 31 0D 0A"}}},
        // 13.10.0.1 holds CR LF in its payload: the frame must not end there.
        DialogCase{"AddressWithCrLfBytesIsTakenWhole",
                   {{Command(protocol::CMD_SET_IP, {13, 10, 0, 1}), "24 01 00 2A 30 31 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP), "24 11 0D 0A 00 01 2A 31 37 0D 0A"},
                    // It answers on its old address until a restart.
                    {Command(protocol::CMD_SEARCH), "24 1B C6 12 00 0A 2A 43 35 0D 0A"}}},
        DialogCase{"UnusableAddressIsRefused",
                   {{Command(protocol::CMD_SET_IP, {0, 0, 0, 0}), "24 01 01 2A 30 30 0D 0A"},
                    {Command(protocol::CMD_SET_IP, {224, 0, 0, 1}), "24 01 01 2A 30 30 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP), "24 11 C6 12 00 0A 2A 43 46 0D 0A"}}},
        DialogCase{"MaskMustBeOnesThenZeros",
                   {{Command(protocol::CMD_SET_MASK, {255, 0, 255, 0}), "24 02 01 2A 30 33 0D 0A"},
                    {Command(protocol::CMD_SET_MASK, {255, 255, 0, 0}), "24 02 00 2A 30 32 0D 0A"},
                    {Command(protocol::CMD_QUERY_MASK), "24 12 FF FF 00 00 2A 31 32 0D 0A"}}},
        DialogCase{"FactoryResetRestoresTheStartSettings",
                   {{Command(protocol::CMD_SET_GATEWAY, {198, 18, 0, 254}), "24 03 00 2A 30 33 0D 0A"},
                    {Command(protocol::CMD_QUERY_GATEWAY), "24 13 C6 12 00 FE 2A 33 39 0D 0A"},
                    {Command(protocol::CMD_SET_IP_MODE, {0x01}), "24 00 00 2A 30 30 0D 0A"},
                    {Command(protocol::CMD_FACTORY_RESET, RESET), "24 55 00 2A 35 35 0D 0A"},
                    {Command(protocol::CMD_QUERY_GATEWAY), "24 13 C6 12 00 01 2A 43 36 0D 0A"},
                    {Command(protocol::CMD_QUERY_IP_MODE), "24 10 00 2A 31 30 0D 0A"}}},
        DialogCase{"ResetWithoutItsFillerIsRefused",
                   {{Command(protocol::CMD_SET_GATEWAY, {198, 18, 0, 254}), "24 03 00 2A 30 33 0D 0A"},
                    {Command(protocol::CMD_FACTORY_RESET, protocol::Bytes(23, 0x00)), "24 55 01 2A 35 34 0D 0A"},
                    {Command(protocol::CMD_QUERY_GATEWAY), "24 13 C6 12 00 FE 2A 33 39 0D 0A"}}},
        DialogCase{"FramesThatAreNotCommandsAreIgnored",
                   {{{0x24, 0x1B, 0x2A, 0x31, 0x43, 0x0D, 0x0A}, ""},            // checksum 1C, not 1B
                    {Command(protocol::CMD_SET_IP, {1, 2}), ""},                            // payload too short
                    {Command(0x15), ""},                                          // a code no device knows
                    {Command(protocol::CMD_SET_RESTART_REQUIRED, {0}), ""},                 // only ever a reply
                    {{0x41, 0x42, 0x24, 0x1B, 0x2A, 0x31, 0x42, 0x0D, 0x0A},      // noise before '$'
                     "24 1B C6 12 00 0A 2A 43 35 0D 0A"}}},
        DialogCase{"TwoCommandsInOneDatagramAreBothAnswered",
                   {{[] {
                       // Joins two frames back to back, so the receiving side has to find the
                       // boundary itself. The answers are expected in the order of the commands,
                       // separated by " | ".
                       protocol::Bytes both = Command(protocol::CMD_QUERY_IP_MODE);
                       const protocol::Bytes final = Command(protocol::CMD_QUERY_FINAL);
                       both.insert(both.end(), final.begin(), final.end());
                       return both;
                     }(),
                     "24 10 00 2A 31 30 0D 0A | 24 16 2A 31 36 0D 0A"}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DeviceSettingsTest, ExplicitSettingsAreReportedAsGiven) {
  // Starts from the defaults and overrides two fields, so the untouched address must still come
  // through: .99 is 0x63, and 11 ^ C6 ^ 12 ^ 00 ^ 63 gives A6, the digits 41 36.
  protocol::Settings s = DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.99"));
  s.mode = protocol::AddressMode::Dhcp;
  s.mac = *protocol::ParseMac("00-1a-2b-3c-4d-5e");
  Simulator simulator = testing::OneDevice(s);
  EXPECT_EQ(Exchange(simulator, Command(protocol::CMD_QUERY_IP_MODE)), "24 10 01 2A 31 31 0D 0A");
  EXPECT_EQ(Exchange(simulator, Command(protocol::CMD_QUERY_IP)), "24 11 C6 12 00 63 2A 41 36 0D 0A");
  EXPECT_EQ(Exchange(simulator, Command(protocol::CMD_QUERY_MAC)), "24 14 00 1A 2B 3C 4D 5E 2A 30 41 0D 0A");
}

TEST(DeviceSettingsTest, AnswersEveryQueryOfTheSettingsTable) {
  SimulatedDevice device = MakeDevice(protocol::testing::DistinctSettings());
  protocol::testing::ExpectEverySettingAnswered(
      [&](std::uint8_t query) -> std::optional<protocol::Bytes> {
        // Calls the handler directly, without frame parsing or fault rules in between. A query is
        // its code with an empty payload.
        const std::optional<protocol::FrameParts> reply = HandleCommand(device, protocol::FrameParts{query, {}});
        // A reply under another code counts as no answer, so a payload that belongs to a different
        // query cannot pass for this one.
        if (!reply || reply->code != query) return std::nullopt;
        return reply->payload;
      },
      device.settings);
}

TEST(DeviceTableTest, ADatagramReachesTheDevicesItIsAddressedTo) {
  DeviceTable table;
  for (const char* a : {"198.18.0.10", "198.18.0.11", "198.18.1.10"}) table.Add(MakeDevice(DefaultSettingsFor(*protocol::ParseIpv4(a))));
  // An address already in the table is refused. The lookups below confirm that the duplicate took
  // no index: .11 still gives just device 1.
  EXPECT_FALSE(table.Add(MakeDevice(DefaultSettingsFor(*protocol::ParseIpv4("198.18.0.11")))));
  using List = std::vector<std::size_t>;
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.0.11")), (List{1}));
  // The parentheses around the list keep the preprocessor from splitting the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("255.255.255.255")), (List{0, 1, 2}));
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.0.255")), (List{0, 1}));  // their /24's broadcast
  EXPECT_EQ(table.Reached(*protocol::ParseIpv4("198.18.0.12")), List{});
}

}  // namespace
}  // namespace device
