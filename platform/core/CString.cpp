// SPDX-License-Identifier: MIT
#include "platform/core/CString.h"

#include <cstdio>

// Formats in two passes: the first only measures, on a copy because a va_list cannot be reused,
// and the second writes after the old text. The extra byte holds the terminator and is then
// trimmed. Empty or failed formatting appends nothing.
void CString::AppendFormatV(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed <= 0) return;
  const std::size_t old = bytes_.size();
  bytes_.resize(old + static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(bytes_.data() + old, static_cast<std::size_t>(needed) + 1, format, args);
  bytes_.resize(old + static_cast<std::size_t>(needed));
}

void CString::Format(const char* format, ...) {
  bytes_.clear();
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}
