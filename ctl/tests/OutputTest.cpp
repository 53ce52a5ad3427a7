// SPDX-License-Identifier: MIT
// One table, three formats: aligned text, CSV with quoting, JSON objects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ctl/Output.h"

namespace ctl {
namespace {

const Table TABLE{{"device", "count", "error"},
                  {{"198.18.0.10", "2", ""}, {"198.18.0.11", "1", "said \"no\", twice"}}};

// The machine formats carry every cell; the text table leaves the errors to
// standard error, where each command says them.
TEST(OutputTest, EachFormatCarriesTheSameCells) {
  EXPECT_EQ(TableText(TABLE, Format::Table),
            "DEVICE       COUNT\n"
            "198.18.0.10  2\n"
            "198.18.0.11  1\n");
  EXPECT_EQ(TableText(TABLE, Format::Csv),
            "device,count,error\n"
            "198.18.0.10,2,\n"
            "198.18.0.11,1,\"said \"\"no\"\", twice\"\n");
  EXPECT_EQ(TableText(TABLE, Format::Json),
            "[\n  {\n    \"device\": \"198.18.0.10\",\n    \"count\": 2,\n    \"error\": null\n  },\n"
            "  {\n    \"device\": \"198.18.0.11\",\n    \"count\": 1,\n    \"error\": \"said \\\"no\\\", twice\"\n  }\n]\n");
}

// Texts from the system need not be UTF-8 (an interface name may hold any
// byte): the table escapes such a byte, and JSON still parses.
TEST(OutputTest, ABadUtf8ByteStillGivesJsonThatParses) {
  const Table adapters{{"interface", "address"}, {{"eth\xFF\x1B", "198.18.0.2"}}};
  EXPECT_EQ(TableText(adapters, Format::Table), "INTERFACE    ADDRESS\neth\\xFF\\x1B  198.18.0.2\n");
  std::string json;
  ASSERT_NO_THROW(json = TableText(adapters, Format::Json));
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  ASSERT_TRUE(parsed.is_array()) << json;
  EXPECT_EQ(parsed[0]["interface"], "eth\xEF\xBF\xBD\x1B");  // U+FFFD in place of the byte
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

// A command that ends before it has results (no network) still writes an
// empty table: CSV and JSON keep their shape, the text table says nothing.
TEST(OutputTest, AnEmptyTableIsNothingAsTextAndStaysWholeAsCsvAndJson) {
  const Table empty{{"device", "status", "error"}, {}};
  EXPECT_EQ(TableText(empty, Format::Table), "");
  EXPECT_EQ(TableText(empty, Format::Csv), "device,status,error\n");
  EXPECT_EQ(TableText(empty, Format::Json), "[]\n");
}

// A table that cannot be written is a failure, found when it is flushed
// (the disk is full), and a file written whole is read back.
TEST(OutputTest, OutputThatCannotBeWrittenIsAFailure) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(WriteTable(full, TABLE, Format::Json, false));
  std::fclose(full);

  const posix::Status lost = WriteFile("/dev/full", "device\n");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.Why(), "cannot write /dev/full: No space left on device");
  EXPECT_EQ(WriteFile(testing::TempDir() + "/no/such/dir/report.csv", "x").Why(),
            "cannot open " + testing::TempDir() + "/no/such/dir/report.csv: No such file or directory");

  const std::string path = testing::TempDir() + "/report.csv";
  ASSERT_TRUE(WriteFile(path, TableText(TABLE, Format::Csv)));
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char buffer[256] = {};
  EXPECT_EQ(std::string(buffer, std::fread(buffer, 1, sizeof buffer, file)), TableText(TABLE, Format::Csv));
  std::fclose(file);
}

}  // namespace
}  // namespace ctl
