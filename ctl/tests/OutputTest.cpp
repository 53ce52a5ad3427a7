// SPDX-License-Identifier: MIT
// One table, three formats: aligned text, CSV with quoting, JSON objects.
#include <gtest/gtest.h>

#include "ctl/Output.h"

namespace ctl {
namespace {

const Table TABLE{{"device", "count", "error"},
                  {{"198.18.0.10", "2", ""}, {"198.18.0.11", "1", "said \"no\", twice"}}};

TEST(OutputTest, EachFormatCarriesTheSameCells) {
  EXPECT_EQ(TableText(TABLE, Format::Table),
            "DEVICE       COUNT  ERROR\n"
            "198.18.0.10  2\n"
            "198.18.0.11  1      said \"no\", twice\n");
  EXPECT_EQ(TableText(TABLE, Format::Csv),
            "device,count,error\n"
            "198.18.0.10,2,\n"
            "198.18.0.11,1,\"said \"\"no\"\", twice\"\n");
  EXPECT_EQ(TableText(TABLE, Format::Json),
            "[\n  {\n    \"device\": \"198.18.0.10\",\n    \"count\": 2,\n    \"error\": null\n  },\n"
            "  {\n    \"device\": \"198.18.0.11\",\n    \"count\": 1,\n    \"error\": \"said \\\"no\\\", twice\"\n  }\n]\n");
}

TEST(OutputTest, OnlyATerminalGetsColour) {
  const Table status{{"device", "status"}, {{"198.18.0.10", "no answer"}}};
  std::FILE* file = std::tmpfile();
  WriteTable(file, status, Format::Table, true);
  std::rewind(file);
  char buffer[256] = {};
  EXPECT_GT(std::fread(buffer, 1, sizeof buffer - 1, file), 0u);
  std::fclose(file);
  EXPECT_NE(std::string(buffer).find("\033[31mno answer\033[0m"), std::string::npos);
  EXPECT_EQ(TableText(status, Format::Table).find('\033'), std::string::npos);
}

}  // namespace
}  // namespace ctl
