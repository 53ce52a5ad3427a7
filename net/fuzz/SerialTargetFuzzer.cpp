// SPDX-License-Identifier: MIT
// Fuzz target: the parser of the text typed where a device address goes
// (edit 1036) when it names a serial line. The input is the text.
//
// What a parsed target must be, whatever was typed:
//   - a port COM1..COM255 or a device path, never both, never neither;
//   - a path starts with /dev/, has more after it, and no empty, "." or ".."
//     component, no blank and no control character: it cannot name a file
//     outside /dev/;
//   - a baud rate from 1 to 4000000, 8 data bits, no parity, 1 stop bit;
//   - written back as text ("COMn:baud" or "path:baud") it parses to the same
//     target, and blanks around the text change nothing, parsed or not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/SerialTarget.h"
#include "protocol/fuzz/FuzzCheck.h"

namespace {

bool HasUnsafeComponent(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return true;
    start = slash + 1;
  }
  return false;
}

bool HasBlankOrControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7F) return true;
  }
  return false;
}

void CheckTarget(const SerialTarget& target) {
  FUZZ_CHECK((target.portNumber != 0) != !target.devicePath.empty());
  FUZZ_CHECK(target.portNumber <= 255);
  if (!target.devicePath.empty()) {
    const std::string_view path = target.devicePath;
    FUZZ_CHECK(path.starts_with("/dev/") && path.size() > 5);
    FUZZ_CHECK(!HasUnsafeComponent(path.substr(5)));
    FUZZ_CHECK(!HasBlankOrControl(path));
  }
  FUZZ_CHECK(target.baudRate >= 1 && target.baudRate <= 4000000);
  FUZZ_CHECK(target.dataBits == 8 && target.parity == 'N' && target.stopBits == 1);
}

std::string TextOf(const SerialTarget& target) {
  const std::string line =
      target.portNumber != 0 ? "COM" + std::to_string(target.portNumber) : target.devicePath;
  return line + ":" + std::to_string(target.baudRate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto target = ParseSerialTarget(text);
  FUZZ_CHECK(ParseSerialTarget(" \t" + std::string(text) + "\t ") == target);
  if (!target) return 0;
  CheckTarget(*target);
  FUZZ_CHECK(ParseSerialTarget(TextOf(*target)) == target);
  return 0;
}
