// SPDX-License-Identifier: MIT
// Plans as the technician writes them (by hand or from a spreadsheet), and
// the mistakes a plan can hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "ctl/CsvReader.h"
#include "ctl/Plan.h"

namespace ctl {
namespace {

// Feeds plan text and plan files to the reader in three layers: ReadCsv for cells and line
// numbers, ParsePlan for rows of wanted settings, and ReadPlanFile for what may be opened at all.
// ParsePlan gives its rows back as a result that is false on failure, and puts its complaints in
// the vector the caller passes. Tests that expect rows therefore print that vector when they fail.
// The addresses in the plans are compared as 32-bit values with the first field in the most
// significant byte.
TEST(PlanTest, ReadsRowsByMacOrAddressWithColumnsInAnyOrder) {
  std::vector<std::string> problems;
  const auto rows = ParsePlan(
      "# panel 3\n"
      "\n"
      "Gateway, device ,mode\r\n"
      "198.18.0.1,00:1a:2b:3c:4d:5e,DHCP\n"
      ",198.18.0.11,\n",
      &problems);
  ASSERT_TRUE(rows) << testing::PrintToString(problems);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].line, 4);
  EXPECT_EQ((*rows)[0].mac, (protocol::Mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
  EXPECT_EQ((*rows)[0].wanted.mode, protocol::AddressMode::Dhcp);
  EXPECT_EQ((*rows)[0].wanted.gateway, 0xC6120001u);
  // The header has no ip column, so the wanted address stays unset rather than becoming 0.0.0.0.
  EXPECT_FALSE((*rows)[0].wanted.ip);
  EXPECT_EQ((*rows)[1].address, 0xC612000Bu);
  // The second row names a device but leaves gateway and mode blank. Blank cells ask for no
  // change, and such a row is still accepted.
  EXPECT_TRUE((*rows)[1].wanted.Empty());
}

// What spreadsheets write, and what a hand-written file holds.
TEST(PlanTest, ReadsCsvAsSpreadsheetsWriteIt) {
  const struct {
    const char* text;
    std::vector<std::vector<std::string>> cells;
    std::vector<int> lines;
  } cases[] = {
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"\xEF\xBB\xBF" "device,ip\r\n", {{"device", "ip"}}, {1}},
      {"\"device\",\"gateway\"\n", {{"device", "gateway"}}, {1}},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {1}},
      {"\"two\nlines\",x\ny\n", {{"two\nlines", "x"}, {"y"}}, {1, 3}},
      {"a,,\n", {{"a", "", ""}}, {1}},
      {"a, \"b\"\n", {{"a", "b"}}, {1}},
      {"# a comment, with \"a quote\nx\n", {{"x"}}, {2}},
      {"no newline at the end", {{"no newline at the end"}}, {1}},
      {"mid\"quote,x\n", {{"mid\"quote", "x"}}, {1}},
  };
  for (const auto& c : cases) {
    // With '#' as the comment mark, a quote inside a comment line must not open a cell, or it
    // would swallow the lines after it.
    const auto records = ReadCsv(c.text, '#');
    ASSERT_TRUE(records) << c.text << ": " << records.Why();
    std::vector<std::vector<std::string>> cells;
    std::vector<int> lines;
    for (const CsvRecord& record : *records) {
      cells.push_back(record.cells);
      lines.push_back(record.line);
    }
    EXPECT_EQ(cells, c.cells) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
  EXPECT_EQ(ReadCsv("device\n\"open,\nstill open\n", '#').Why(), "line 2: a quoted cell is never closed");
}

// The mark has to go before the cells are split, since a quote opens a cell only at its start.
// Both lines also end in a comma, which makes a nameless third column; it is tolerated while its
// cells are empty.
TEST(PlanTest, AQuotedPlanWithAByteOrderMarkIsReadLikeAPlainOne) {
  std::vector<std::string> problems;
  const auto rows = ParsePlan("\xEF\xBB\xBF\"device\",\"gateway\",\r\n\"198.18.0.10\",\"198.18.0.1\",\r\n", &problems);
  ASSERT_TRUE(rows) << testing::PrintToString(problems);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].address, 0xC612000Au);
  EXPECT_EQ((*rows)[0].wanted.gateway, 0xC6120001u);
}

TEST(PlanTest, SaysWhichLineIsWrongAndWhy) {
  const struct {
    const char* plan;
    // Only the start of the expected message, so a case can leave out explanatory text that
    // follows.
    const char* problem;
  } cases[] = {
      {"", "the plan is empty"},
      {"ip,mask\n", "line 1: the header names no 'device' column"},
      {"device,colour\n", "line 1: unknown column 'colour'"},
      {"device,mask\n198.18.0.10,255.255.255.253\n", "line 2: the mask 255.255.255.253 is not contiguous"},
      {"device,mask\n198.18.0.10,255.0.255.0\n", "line 2: the mask 255.0.255.0 is not contiguous"},
      {"device,mask\n198.18.0.10,255.255.255.254\n", "line 2: the mask 255.255.255.254 leaves no room"},
      {"device,ip\n198.18.0.10,0.0.0.0\n", "line 2: ip: 0.0.0.0 is no address a device can have"},
      {"device,ip\n198.18.0.10,224.1.1.1\n", "line 2: ip: 224.1.1.1 is a multicast address"},
      {"device,ip,mask\n198.18.0.10,198.18.0.255,255.255.255.0\n", "line 2: ip: 198.18.0.255 is the broadcast address of 198.18.0.0/24"},
      {"device,gateway\n198.18.0.10,127.0.0.1\n", "line 2: gateway: 127.0.0.1 is a loopback address"},
      {"device,ip\n198.18.0.10,198.18.0.300\n", "line 2: ip '198.18.0.300' is not a dotted IPv4 address"},
      {"device,mode\n198.18.0.10,auto\n", "line 2: mode 'auto' is not static or dhcp"},
      {"device\n00:1A:2B:3C:4D\n", "line 2: device '00:1A:2B:3C:4D' is neither a MAC nor an IPv4 address"},
      {"device,ip\n,198.18.0.12\n", "line 2: no device named"},
      {"device\n198.18.0.10,1\n", "line 2: more cells than columns"},
      {"device,ip,mask,IP\n", "line 1: column 'ip' is given twice"},
      {"device,mode;ip\n", "line 1: unknown column 'mode;ip' (the columns: device, mode, ip, mask, gateway, split by ',' or, when the header is, by ';')"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    EXPECT_FALSE(ParsePlan(c.plan, &problems)) << c.plan;
    // One mistake gives exactly one problem. This also guards the problems[0] below, which would
    // be out of range on an empty vector.
    ASSERT_EQ(problems.size(), 1u) << c.plan << testing::PrintToString(problems);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << c.plan << " gave: " << problems[0];
  }
}

// Spreadsheets set up for a decimal comma save CSV with ';' between cells.
TEST(PlanTest, APlanWhoseHeaderIsSplitBySemicolonsIsReadSo) {
  std::vector<std::string> problems;
  // The first row ends in an empty gateway cell and the second has an empty mode between two
  // separators, so both places for a blank cell are covered.
  const auto rows = ParsePlan("\xEF\xBB\xBF" "device;mode;gateway\r\n02:00:C6:12:00:0A;dhcp;\r\n\"198.18.0.11\";;198.18.0.1\r\n", &problems);
  ASSERT_TRUE(rows) << testing::PrintToString(problems);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].wanted.mode, protocol::AddressMode::Dhcp);
  EXPECT_EQ((*rows)[1].address, 0xC612000Bu);
  EXPECT_EQ((*rows)[1].wanted.gateway, 0xC6120001u);
  EXPECT_FALSE(ParsePlan("device;mode\n198.18.0.10,dhcp\n", &problems)) << "a ',' file is not a ';' file";
}

// Only a regular file of a bounded size is read as a plan; what is not one
// is refused with the system's reason, without being read whole.
TEST(PlanTest, OnlyARegularFileOfBoundedSizeIsReadAsAPlan) {
  const std::string directory = testing::TempDir();
  const std::string large = directory + "/large-plan.csv";
  std::FILE* file = std::fopen(large.c_str(), "w");
  // truncate does not create a file, so an empty one must exist first.
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Grows the file to one byte past the limit without writing 4 MiB of data from the test.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(MAX_PLAN_BYTES) + 1), 0);
  const struct {
    std::string path;
    std::string why;
  } cases[] = {
      {directory + "/no-such-plan.csv", "cannot read the plan " + directory + "/no-such-plan.csv: No such file or directory"},
      {directory, "cannot read the plan " + directory + ": Is a directory"},
      {"/dev/zero", "cannot read the plan /dev/zero: it is not a regular file (a plan is a CSV file)"},
      {large, "cannot read the plan " + large + ": it is larger than 4 MiB, the most a plan may hold"},
  };
  // /dev/zero never ends, so a reader that did not check the file type first would go on until it
  // hit some other limit.
  for (const auto& c : cases) EXPECT_EQ(ReadPlanFile(c.path).Why(), c.why) << c.path;

  // The same file cut to exactly the limit must be read, which pins the bound as inclusive.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(MAX_PLAN_BYTES)), 0);
  const auto whole = ReadPlanFile(large);
  ASSERT_TRUE(whole) << whole.Why();
  EXPECT_EQ(whole->size(), MAX_PLAN_BYTES);
  std::remove(large.c_str());
}

TEST(PlanTest, EveryBadLineIsNamedInOneRun) {
  std::vector<std::string> problems;
  EXPECT_FALSE(ParsePlan("device,ip,mask\n"
                         "198.18.0.10,255.255.255.255,\n"
                         "198.18.0.11,198.18.0.51,255.255.255.0\n"
                         "198.18.0.12,,0.255.255.0\n",
                         &problems));
  EXPECT_THAT(problems, testing::ElementsAre(testing::StartsWith("line 2: ip: 255.255.255.255"),
                                             testing::StartsWith("line 4: the mask 0.255.255.0")));
}

}  // namespace
}  // namespace ctl
