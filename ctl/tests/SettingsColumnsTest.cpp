// SPDX-License-Identifier: MIT
// show's and search's settings columns: one per row of the settings table,
// each cell under its own column.
#include <gtest/gtest.h>

#include "ctl/Inventory.h"
#include "protocol/testing/SettingsWalk.h"

namespace ctl {
namespace {

// Checks that SettingsColumns and SettingsCells stay in step with protocol::SETTINGS, index by
// index, since a cell belongs to a column only by its position. A new or reordered table row must
// show up in both lists alike.
TEST(SettingsColumnsTest, EachRowHasItsColumnAndItsCellUnderIt) {
  const protocol::Settings held = protocol::testing::DistinctSettings();
  const std::vector<std::string> columns = SettingsColumns();
  const std::vector<std::string> cells = SettingsCells(held);
  // Without settings there is still one cell per column, all empty, so later columns do not shift.
  const std::vector<std::string> empty = SettingsCells(std::nullopt);
  // The sizes are asserted first because the loop indexes all the lists with one counter.
  ASSERT_EQ(columns.size(), std::size(protocol::SETTINGS));
  ASSERT_EQ(cells.size(), columns.size());
  ASSERT_EQ(empty.size(), columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const protocol::SettingInfo& row = protocol::SETTINGS[i];
    EXPECT_EQ(columns[i], row.column);
    EXPECT_EQ(cells[i], protocol::SettingText(row, held)) << row.column;
    EXPECT_EQ(empty[i], "") << row.column;
  }
}

TEST(SettingsColumnsTest, AHeardMacFillsOnlyTheMacColumn) {
  const protocol::Mac heard{0x02, 0, 0, 0, 0, 0x07};
  const std::vector<std::string> columns = SettingsColumns();
  // The heard MAC must appear without settings, and must replace the MAC in settings that are
  // there.
  for (const auto& settings : {std::optional<protocol::Settings>{}, std::optional{protocol::testing::DistinctSettings()}}) {
    const std::vector<std::string> cells = SettingsCells(settings, heard);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == "mac") {
        EXPECT_EQ(cells[i], "02:00:00:00:00:07");
      } else {
        EXPECT_EQ(cells[i], settings ? protocol::SettingText(protocol::SETTINGS[i], *settings) : "") << columns[i];
      }
    }
  }
}

}  // namespace
}  // namespace ctl
