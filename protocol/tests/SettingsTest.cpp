// SPDX-License-Identifier: MIT
// The one reading of MAC and address texts every program shares: what it
// takes and what it turns away, and the address's two shapes.
#include <gtest/gtest.h>

#include "protocol/Settings.h"

namespace protocol {
namespace {

// A case without a value is a text that must be refused. Either separator and either letter case
// is taken, but each pair needs exactly two hex digits, and nothing may stand before, after or in
// place of them.
TEST(MacTextTest, TakesSixHexPairsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<Mac> mac;
  } cases[] = {
      {"00:1A:2B:3C:4D:5E", Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"00-1a-2b-3c-4d-5e", Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
      {"ff:FF-00:00-aB:Cd", Mac{0xFF, 0xFF, 0x00, 0x00, 0xAB, 0xCD}},  // separators mixed
      // A scanf-style reading took these, some as a wrong value (-E as F2).
      {" 0:1A:2B:3C:4D:5E", std::nullopt},
      {"+0:1A:2B:3C:4D:5E", std::nullopt},
      {"00:1A:2B:3C:4D:-E", std::nullopt},
      {"00:1A:2B:3C:4D: E", std::nullopt},
      {"0x:1A:2B:3C:4D:5E", std::nullopt},
      {"00:1A:2B:3C:4D:5E ", std::nullopt},
      {"00:1A:2B:3C:4D", std::nullopt},
      {"00:1A:2B:3C:4D:5E:6F", std::nullopt},
      {"00.1A.2B.3C.4D.5E", std::nullopt},
      {"001A2B3C4D5E", std::nullopt},
      {"0G:1A:2B:3C:4D:5E", std::nullopt},
      {"", std::nullopt},
  };
  // The quotes in the message make leading and trailing spaces visible when a case fails.
  for (const auto& c : cases) EXPECT_EQ(ParseMac(c.text), c.mac) << '"' << c.text << '"';
  // Formatting has a single form, colons and upper case, whichever spelling was read.
  EXPECT_EQ(FormatMac(Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), "00:1A:2B:3C:4D:5E");
}

struct ParseCase {
  const char* text;
  std::optional<std::uint32_t> value;
};

TEST(AddressTextTest, ParsesOnlyStrictDottedDecimal) {
  const ParseCase cases[] = {
      {"198.18.0.10", 0xC612000Au},
      {"0.0.0.0", 0u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"001.002.003.004", 0x01020304u},
      {"", std::nullopt},
      {"198.18.0", std::nullopt},
      {"198.18.0.10.1", std::nullopt},
      {"256.0.0.1", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"1..2.3", std::nullopt},
      {"1.2.3.0004", std::nullopt},
      {"0x1.2.3.4", std::nullopt},
      {"-1.2.3.4", std::nullopt},
      {"COM3", std::nullopt},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseIpv4(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(FormatIpv4(0xC612000Au), "198.18.0.10");
}

TEST(AddressBytesTest, FirstFieldTravelsFirst) {
  const std::vector<std::uint8_t> payload{198, 18, 0, 10};
  // The first field is the highest byte of the number: C6 12 00 0A is 198, 18, 0, 10. Both
  // directions are checked against the same bytes, so a swapped order in either one fails.
  EXPECT_EQ(AddressPayload(0xC612000Au), payload);
  EXPECT_EQ(AddressFrom(payload.data()), 0xC612000Au);
  // Checked while compiling, which also requires OctetsOf to stay constexpr.
  static_assert(OctetsOf(0x0D0A0001u) == AddressOctets{13, 10, 0, 1});
}

}  // namespace
}  // namespace protocol
