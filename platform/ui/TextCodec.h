// SPDX-License-Identifier: MIT
#pragma once
// Texts inside Chronel are bytes in code page 936 (GBK). Widgets show
// Unicode, so texts are converted here, at the widget boundary, and nowhere
// else.

#include <QString>
#include <string>

#include "platform/core/CString.h"

namespace platform {

// GBK bytes to Unicode; a byte sequence that is not GBK becomes U+FFFD.
QString ToUnicode(const CString& text);
// Unicode to GBK bytes; a character GBK lacks becomes '?', as the platform's
// ANSI conversion does.
CString FromUnicode(const QString& text);

// Bytes in the encoding `codeset` names (an iconv name such as "UTF-8" or
// "ISO-8859-1") as GBK bytes; what does not decode, or GBK lacks, becomes '?'.
CString FromEncoding(const std::string& bytes, const char* codeset);
// The encoding of the environment's locale (LC_ALL, LC_CTYPE, LANG), read
// afresh each time: file names come in it. The plain ASCII of the C locale
// cannot hold a non-ASCII name, so there it is UTF-8, as the desktop and Qt
// take file names.
std::string LocaleCodeset();
// A file name as the system gives it (bytes in the locale's encoding) as text.
CString FromFileName(const std::string& bytes);

}  // namespace platform
