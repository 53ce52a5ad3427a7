// SPDX-License-Identifier: MIT
#pragma once
// Texts inside Chronel are bytes in code page 936 (GBK). Widgets show
// Unicode, so texts are converted here, at the widget boundary, and nowhere
// else.

#include <QString>

#include "platform/core/CString.h"

namespace platform {

// GBK bytes to Unicode; a byte sequence that is not GBK becomes U+FFFD.
QString ToUnicode(const CString& text);
// Unicode to GBK bytes; a character GBK lacks becomes '?', as the platform's
// ANSI conversion does.
CString FromUnicode(const QString& text);

}  // namespace platform
