// SPDX-License-Identifier: MIT
#include "platform/ui/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace platform {
namespace {

// One conversion with iconv. `onInvalid` is appended for an input sequence
// the source code page cannot decode or the target cannot represent, and
// `skip` input bytes are stepped over.
std::string Convert(const char* to, const char* from, const std::string& input, const std::string& onInvalid,
                    std::size_t skipOnInvalid) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return input;
  std::string output;
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    output.append(buffer, sizeof buffer - outLeft);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated sequence at the end): replace and go on.
    output += onInvalid;
    std::size_t skip = std::min(skipOnInvalid, inLeft);
    if (from == std::string("UTF-8")) {
      // Step over a whole UTF-8 character so one unrepresentable character gives one '?'.
      skip = 1;
      while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
    }
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return output;
}

// Plain ASCII reads the same in GBK and in Unicode. Most texts that cross
// the widget boundary are (addresses, the device list, the edit the dialog
// reads for every reply it handles), and opening a converter costs far more
// than converting them.
bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

QString ToUnicode(const CString& text) {
  if (IsAscii(text.str())) return QString::fromLatin1(text.str().data(), static_cast<qsizetype>(text.str().size()));
  return QString::fromStdString(Convert("UTF-8", "CP936", text.str(), "\xEF\xBF\xBD", 1));
}

CString FromUnicode(const QString& text) {
  if (IsAscii(text)) return CString(text.toLatin1().toStdString());
  return CString(Convert("CP936", "UTF-8", text.toStdString(), "?", 1));
}

CString FromEncoding(const std::string& bytes, const char* codeset) {
  const std::string utf8 = Convert("UTF-8", codeset, bytes, "?", 1);
  return CString(Convert("CP936", "UTF-8", utf8, "?", 1));
}

std::string LocaleCodeset() {
  // Not the program's current locale: the application object takes its name
  // before main runs, when that is still "C".
  const locale_t environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (environment == static_cast<locale_t>(nullptr)) return "UTF-8";
  std::string codeset = nl_langinfo_l(CODESET, environment);
  freelocale(environment);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

CString FromFileName(const std::string& bytes) { return FromEncoding(bytes, LocaleCodeset().c_str()); }

}  // namespace platform
