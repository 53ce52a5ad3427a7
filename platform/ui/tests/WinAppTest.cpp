// SPDX-License-Identifier: MIT
// The application's name, taken from the executable's file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/TextCodec.h"
#include "platform/ui/WinApp.h"

namespace {

TEST(ApplicationName, IsTheExecutablesFileNameWithoutDirectoryOrExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/usr/bin/Chronel", "Chronel"},
      {"C:/Tools/Chronel.EXE", "Chronel"},
      {"/opt/x/Renamed.tool.bin", "Renamed.tool"},
      {"Chronel", "Chronel"},
      {"/home/u/.hidden", ".hidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::AppNameFromPath(c.path), c.name) << c.path;
  // Without an application object the name still comes from the running executable.
  EXPECT_EQ(CString(AfxGetAppName()), platform::AppNameFromPath(platform::ExecutablePath()));
}

TEST(ApplicationName, IsDecodedFromTheLocalesEncoding) {
  // Sets LC_ALL for the scope, as the environment the program starts in.
  class LocaleScope {
   public:
    explicit LocaleScope(const char* locale) {
      if (const char* old = std::getenv("LC_ALL")) saved_ = old;
      setenv("LC_ALL", locale, 1);
    }
    ~LocaleScope() {
      if (saved_) {
        setenv("LC_ALL", saved_->c_str(), 1);
      } else {
        unsetenv("LC_ALL");
      }
    }

   private:
    std::optional<std::string> saved_;
  };
  const struct {
    const char* locale;
    const char* path;  // bytes as the file system holds them
    const char* shown;  // UTF-8
  } names[] = {
      {"C.UTF-8", "/opt/\xE5\xB7\xA5\xE5\x85\xB7/Chronel\xE5\xB7\xA5\xE5\x85\xB7.bin", "Chronel工具"},
      {"C", "/usr/bin/Chron\xC3\xA9l", "Chronél"},  // the C locale's ASCII holds no such name: UTF-8
      {"C.UTF-8", "/usr/bin/bad\xFFname", "bad?name"},
  };
  for (const auto& c : names) {
    LocaleScope locale(c.locale);
    EXPECT_EQ(platform::ToUnicode(platform::AppNameFromPath(c.path)).toStdString(), c.shown) << c.path;
  }

  const struct {
    const char* codeset;
    const char* bytes;
    const char* shown;
  } encodings[] = {
      {"ISO-8859-1", "Chron\xE9l", "Chronél"},
      {"GB18030", "\xB9\xA4\xBE\xDF", "工具"},
      {"UTF-8", "\xF0\x9F\x98\x80!", "?!"},  // a character GBK lacks
  };
  for (const auto& c : encodings) {
    EXPECT_EQ(platform::ToUnicode(platform::FromEncoding(c.bytes, c.codeset)).toStdString(), c.shown) << c.codeset;
  }
}

}  // namespace
