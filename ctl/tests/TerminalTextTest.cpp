// SPDX-License-Identifier: MIT
// Text from files, devices and arguments as a terminal gets to see it.
#include <gtest/gtest.h>

#include "ctl/Output.h"
#include "ctl/TerminalText.h"

namespace ctl {
namespace {

TEST(TerminalTextTest, ControlBytesAreWrittenOutAndTextPasses) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"198.18.0.10", "198.18.0.10"},
      {"dev\x1B[2Jice", "dev\\x1B[2Jice"},
      {"bell\a", "bell\\x07"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
      {"del\x7F", "del\\x7F"},
      {"Zürich ☃ 𝄞", "Zürich ☃ 𝄞"},
      {"c1 \xC2\x9B" "31m", "c1 \\xC2\\x9B31m"},  // CSI as UTF-8
      {"raw \x9B", "raw \\x9B"},                  // CSI as one byte
      {"cut \xE2\x98", "cut \\xE2\\x98"},
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      // Invisible characters that would make a cell read as other text.
      {"gw \u202E1.0.81.891", "gw \\u202E1.0.81.891"},     // right-to-left override
      {"\u2066isolated\u2069", "\\u2066isolated\\u2069"},  // bidi isolate and its end
      {"198.18\u200B.0.10", "198.18\\u200B.0.10"},          // zero-width space
      {"a\u200Db\uFEFF", "a\\u200Db\\uFEFF"},              // zero-width joiner, byte-order mark
      {"line\u2028break", "line\\u2028break"},              // line separator
      {"soft\u00ADhyphen", "soft\\u00ADhyphen"},
      {"tag \U000E0041", "tag \\U000E0041"},
      {"\u200A", "\u200A"},  // a hair space is visible space: it passes
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.text), c.shown) << c.shown;
}

TEST(TerminalTextTest, TablesAndCsvEscapeCellsWhileJsonKeepsThem) {
  const Table table{{"device", "mode"}, {{"a\x1B", "b\a"}}};
  EXPECT_EQ(TableText(table, Format::Table), "DEVICE  MODE\na\\x1B   b\\x07\n");
  EXPECT_EQ(TableText(table, Format::Csv), "device,mode\na\\x1B,b\\x07\n");
  EXPECT_EQ(TableText(table, Format::Json), "[\n  {\n    \"device\": \"a\\u001b\",\n    \"mode\": \"b\\u0007\"\n  }\n]\n");
}

}  // namespace
}  // namespace ctl
