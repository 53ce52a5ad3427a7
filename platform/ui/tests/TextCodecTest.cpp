// SPDX-License-Identifier: MIT
// Text conversion between the GBK bytes of the code and Qt's Unicode.
#include <gtest/gtest.h>

#include <QString>

#include "platform/ui/TextCodec.h"

namespace {

TEST(TextCodec, ConvertsBetweenGbkBytesAndUnicode) {
  struct Case {
    const char* gbk;
    const char* utf8;
  };
  const Case cases[] = {
      {"Configuration Successful!", "Configuration Successful!"},
      {"Connection Failed\xA3\xA1", "Connection Failed！"},
      {"\xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6,\xD6\xD8\xC6\xF4\xBA\xF3\xC9\xFA\xD0\xA7!", "设置成功,重启后生效!"},
      {"\xCB\xCE\xCC\xE5", "宋体"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ToUnicode(CString(c.gbk)), QString::fromUtf8(c.utf8)) << c.utf8;
    EXPECT_EQ(platform::FromUnicode(QString::fromUtf8(c.utf8)), c.gbk) << c.utf8;
  }
}

TEST(TextCodec, ReplacesWhatTheOtherSideCannotHold) {
  // A lone lead byte is no GBK character; a character GBK lacks becomes '?'.
  EXPECT_EQ(platform::ToUnicode(CString("a\xFF" "b")), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
  EXPECT_EQ(platform::FromUnicode(QString::fromUtf8("a😀b")), "a?b");
}

}  // namespace
