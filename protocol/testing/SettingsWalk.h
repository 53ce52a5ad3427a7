// SPDX-License-Identifier: MIT
#pragma once
// For the tests of every settings answerer (the simulator, the loopback
// device, the test devices): walks the settings table, asks the answerer
// each row's query and decodes the answer with the table, so an answerer
// that misses a row, or encodes a field by the wrong kind, fails its test.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "protocol/SettingsTable.h"

namespace protocol::testing {

// A record whose every setting differs from a default one, so a field left
// unanswered or answered from another member shows.
inline Settings DistinctSettings() {
  Settings settings;
  settings.mode = AddressMode::Dhcp;
  settings.address = 0xC612000Au;  // 198.18.0.10
  settings.mask = 0xFFFFFF00u;
  settings.gateway = 0xC6120001u;
  settings.mac = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  return settings;
}

// The answer payload to `query`, or nullopt for no answer.
using SettingsAnswerer = std::function<std::optional<std::vector<std::uint8_t>>(std::uint8_t query)>;

// Every row's query answered with a payload that decodes to `held`'s value.
inline void ExpectEverySettingAnswered(const SettingsAnswerer& ask, const Settings& held) {
  for (const SettingInfo& row : SETTINGS) {
    SCOPED_TRACE(row.column);
    const std::optional<std::vector<std::uint8_t>> payload = ask(row.query);
    ASSERT_TRUE(payload) << "no answer to query " << unsigned{row.query};
    Settings decoded;
    EXPECT_EQ(DecodeSetting(row, *payload, decoded), "");
    EXPECT_TRUE(SameSetting(row, decoded, held)) << SettingText(row, decoded) << " instead of " << SettingText(row, held);
  }
}

}  // namespace protocol::testing
