// SPDX-License-Identifier: MIT
#pragma once
// What an operation that can fail gives back, outside the Windows-shaped
// layer: its value, or the reason it has none, in words for the operator.
// A failure from a fixed list is an enum with a describing function instead
// (SerialLineProblem, DeviceAddressProblem); this type is for failures whose
// words carry a path, a value or the system's own reason.
//
//   Result<Options> ParseOptions(...);      return Failed{"unknown option"};
//   Status Open(...);                        return Done{};
//   const auto options = ParseOptions(args);
//   if (!options) std::cerr << options.Why();

#include <optional>
#include <string>
#include <utility>

namespace posix {

// The reason an operation failed; converts to a Result of any type.
struct Failed {
  std::string why;
};

// The value of an operation that gives back nothing but its success.
struct Done {};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor): returned as is
  Result(Failed failed) : why_(std::move(failed.why)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why there is no value; empty when there is one.
  const std::string& Why() const { return why_; }

 private:
  std::optional<T> value_;
  std::string why_;
};

using Status = Result<Done>;

}  // namespace posix
