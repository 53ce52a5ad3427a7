// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/core/CString.h"

// Checks CString formatting and raw byte storage, and the order CStringArray keeps after
// insertions.
TEST(CStringTest, FormatReplacesAndAppendFormatAppends) {
  CString text("old");
  text.Format("%d.%d", 192, 168);
  EXPECT_EQ(text, "192.168");
  text.AppendFormat("%.2X ", 0x0A);
  EXPECT_EQ(text, "192.1680A ");
  text.Empty();
  EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringTest, KeepsEmbeddedBytesAndHighBytes) {
  const char bytes[] = {'a', '\0', static_cast<char>(0xA3), static_cast<char>(0xA1)};
  // The explicit length matters: a scan for the terminator would stop after 'a'.
  CString text(bytes, 4);
  EXPECT_EQ(text.GetLength(), 4);
  // Where char is signed, 0xA1 reads as -95 and would not equal 161 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(text.GetAt(3)), 0xA1);
}

TEST(CStringArrayTest, InsertAtPositionsEntries) {
  CStringArray list;
  list.Add("COM5");
  list.InsertAt(0, "COM1");
  list.InsertAt(1, "COM3");
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list[0], "COM1");
  EXPECT_EQ(list[1], "COM3");
  EXPECT_EQ(list[2], "COM5");
}
