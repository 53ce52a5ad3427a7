// SPDX-License-Identifier: MIT
#pragma once
// What the device-address text names when it names a serial line instead of
// an IPv4 device: "COMn" (n from 1 to 255) or a device path under /dev/
// (such as /dev/ttyUSB0 or a pty's /dev/pts/3), optionally followed by
// ":baud". The line is 8 data bits, no parity, 1 stop bit; the baud rate is
// 115200 unless given. Surrounding blanks are ignored; anything else is not
// a serial target.

#include <optional>
#include <string>
#include <string_view>

#include "posix/LineSpeed.h"

struct SerialTarget {
  unsigned portNumber = 0;  // n of "COMn"; 0 when a device path was given
  std::string devicePath;   // the path given; empty for "COMn"
  unsigned baudRate = posix::DEFAULT_LINE_BAUD;
  char parity = 'N';
  unsigned dataBits = 8;
  unsigned stopBits = 1;

  bool operator==(const SerialTarget&) const = default;
};

std::optional<SerialTarget> ParseSerialTarget(std::string_view text);
