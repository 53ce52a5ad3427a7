// SPDX-License-Identifier: MIT
#pragma once
// A byte string in the system code page (GBK, which is ASCII-compatible).
// Texts stay bytes everywhere inside Chronel; they are converted to Unicode
// only where a widget shows them (see TextCodec.h).

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/core/Export.h"
#include "platform/core/WinIntegers.h"

class CHRONEL_PLATFORM_API CString {
 public:
  CString() = default;
  CString(const char* text) : bytes_(text ? text : "") {}  // NOLINT: implicit, as texts are passed around freely
  CString(const char* data, int length) : bytes_(data, static_cast<std::size_t>(length)) {}
  CString(std::string bytes) : bytes_(std::move(bytes)) {}  // NOLINT

  int GetLength() const { return static_cast<int>(bytes_.size()); }
  bool IsEmpty() const { return bytes_.empty(); }
  void Empty() { bytes_.clear(); }
  const char* GetString() const { return bytes_.c_str(); }
  operator const char*() const { return bytes_.c_str(); }  // NOLINT: the platform's texts convert implicitly
  char GetAt(int index) const { return bytes_.at(static_cast<std::size_t>(index)); }
  const std::string& str() const { return bytes_; }

  // printf-style formatting; replaces the content.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // printf-style formatting appended to the content.
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

  CString& operator+=(const CString& other) { bytes_ += other.bytes_; return *this; }
  CString& operator+=(const char* other) { bytes_ += other; return *this; }
  CString& operator+=(char c) { bytes_ += c; return *this; }
  friend CString operator+(CString a, const CString& b) { a += b; return a; }
  friend bool operator==(const CString& a, const CString& b) { return a.bytes_ == b.bytes_; }
  friend bool operator==(const CString& a, const char* b) { return a.bytes_ == (b ? b : ""); }
  friend bool operator<(const CString& a, const CString& b) { return a.bytes_ < b.bytes_; }

 private:
  void AppendFormatV(const char* format, va_list args);
  std::string bytes_;
};

namespace platform::win {

// A growable array of texts.
class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(items_.size()); }
  int GetCount() const { return GetSize(); }
  const CString& GetAt(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  const CString& operator[](int index) const { return GetAt(index); }
  void InsertAt(int index, const CString& text) { items_.insert(items_.begin() + index, text); }
  int Add(const CString& text) { items_.push_back(text); return GetSize() - 1; }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<CString> items_;
};

}  // namespace platform::win
