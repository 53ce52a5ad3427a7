// SPDX-License-Identifier: MIT
// The settings table's codec: each row's value through its payload and back,
// what a payload of the wrong shape is refused with, and the texts chronelctl
// prints.
#include <gtest/gtest.h>

#include "protocol/SettingsTable.h"
#include "protocol/testing/SettingsWalk.h"

namespace protocol {
namespace {

TEST(SettingsTableTest, EveryRowTravelsThroughItsPayloadAndBack) {
  const Settings held = testing::DistinctSettings();
  for (const SettingInfo& row : SETTINGS) {
    SCOPED_TRACE(row.column);
    // Decoding starts from a default record, so a setting equal to its default would pass the walk
    // below even if it were never filled in.
    EXPECT_FALSE(SameSetting(row, held, Settings{})) << "the fixture must differ from a default record in every setting";
  }
  testing::ExpectEverySettingAnswered([&](std::uint8_t query) { return AnswerSettingQuery(query, held); }, held);
  // A query outside the table and a set code both get no answer, as opposed to an empty payload.
  EXPECT_FALSE(AnswerSettingQuery(CMD_QUERY_FINAL, held));
  EXPECT_FALSE(AnswerSettingQuery(CMD_SET_IP, held));
}

// DecodeSetting reports through its returned text, empty on success. The cases cover a bad value
// at the right length, and payloads that are empty, too short and too long.
TEST(SettingsTableTest, APayloadOfTheWrongShapeIsRefusedAndLeavesTheRecord) {
  const struct {
    std::uint8_t query;
    std::vector<std::uint8_t> payload;
    const char* why;
  } cases[] = {
      {CMD_QUERY_IP_MODE, {2}, "unknown address mode 2"},
      {CMD_QUERY_IP_MODE, {}, "mode: 0 bytes where 1 belong"},
      {CMD_QUERY_IP, {198, 18, 0}, "ip: 3 bytes where 4 belong"},
      {CMD_QUERY_MAC, {1, 2, 3, 4, 5, 6, 7}, "mac: 7 bytes where 6 belong"},
  };
  for (const auto& c : cases) {
    Settings settings;
    EXPECT_EQ(DecodeSetting(*FindSettingByQuery(c.query), c.payload, settings), c.why);
    // Each case starts with a fresh record, so any partial write by a refused decode would show
    // here.
    EXPECT_EQ(settings, Settings{});
  }
}

TEST(SettingsTableTest, FindsRowsByQueryAndBySetCode) {
  // The lookups return pointers into the table, so equality means the same row, not merely equal
  // contents.
  EXPECT_EQ(FindSettingBySet(CMD_SET_MASK), FindSettingByQuery(CMD_QUERY_MASK));
  EXPECT_EQ(FindSettingBySet(CMD_FACTORY_RESET), nullptr);
  EXPECT_EQ(FindSettingByQuery(CMD_SEARCH), nullptr);
  // The MAC can be queried but not set, so its row has no set code.
  EXPECT_FALSE(FindSettingByQuery(CMD_QUERY_MAC)->set);
}

TEST(SettingsTableTest, TextsAreChronelctlsCells) {
  const Settings held = testing::DistinctSettings();
  const struct {
    std::uint8_t query;
    const char* text;
  } cases[] = {{CMD_QUERY_IP_MODE, "dhcp"}, {CMD_QUERY_MASK, "255.255.255.0"}, {CMD_QUERY_MAC, "02:1A:2B:3C:4D:5E"}};
  for (const auto& c : cases) EXPECT_EQ(SettingText(*FindSettingByQuery(c.query), held), c.text);
}

}  // namespace
}  // namespace protocol
