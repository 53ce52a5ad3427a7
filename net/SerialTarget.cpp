// SPDX-License-Identifier: MIT
#include "net/SerialTarget.h"

#include <charconv>

namespace {

// Parses text naming a serial line into a SerialTarget. Blanks are trimmed, the part after the
// last colon is read as the baud rate, and the rest must be a COM number or a path under /dev/. A
// failure at any step yields nullopt, so a half-filled target is never returned.
constexpr unsigned HIGHEST_PORT = 255;
constexpr unsigned HIGHEST_BAUD = 4000000;

// Digits only, no sign, within [1, highest].
bool ParseNumber(std::string_view text, unsigned highest, unsigned& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for unsigned comes back as an error from from_chars. One merely above
  // `highest`, such as 256 for a port, has already been stored in `value`, so callers must drop it
  // on false.
  return error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= highest;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A path the operator may open: under /dev/, made of the characters device
// names use, with no empty, "." or ".." component, so the text cannot reach
// a file outside /dev/.
bool IsDevicePath(std::string_view path) {
  constexpr std::string_view prefix = "/dev/";
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return false;
  static constexpr std::string_view allowed =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/";
  if (path.find_first_not_of(allowed) != std::string_view::npos) return false;
  std::string_view rest = path.substr(prefix.size());
  // "/dev/pts/3" is checked as "pts", then "3". A trailing or doubled slash yields an empty part
  // and is refused.
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

bool IsComPrefix(std::string_view text) {
  return text.size() >= 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
         (text[2] == 'M' || text[2] == 'm');
}

}  // namespace

std::optional<SerialTarget> ParseSerialTarget(std::string_view text) {
  text = Trim(text);
  SerialTarget target;
  // With no colon, rfind gives npos and substr keeps the whole text, leaving the default baud
  // rate. "com3:9600" splits into "com3" and 9600; "COM3:" fails on its empty number.
  const std::size_t colon = text.rfind(':');
  std::string_view line = text.substr(0, colon);
  if (colon != std::string_view::npos && !ParseNumber(text.substr(colon + 1), HIGHEST_BAUD, target.baudRate)) {
    return std::nullopt;
  }
  if (IsComPrefix(line)) {
    if (!ParseNumber(line.substr(3), HIGHEST_PORT, target.portNumber)) return std::nullopt;
    return target;
  }
  if (!IsDevicePath(line)) return std::nullopt;
  target.devicePath = std::string(line);
  return target;
}
