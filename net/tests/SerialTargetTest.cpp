// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "net/SerialTarget.h"

namespace {

// An expected nullopt means the text must be refused. The accepted and refused cases meet at the
// limits: port numbers run from 1 to 255, and a rate of 4000000 passes while 4000001 does not.
TEST(SerialTarget, ParsesPortsAndDevicePathsAndRefusesEverythingElse) {
  struct Case {
    const char* text;
    std::optional<SerialTarget> expected;
  };
  // A target has either a port number or a path: this helper leaves the path empty, and the next
  // one sets the number to 0. The default rate 115200 is what a text without ":rate" must give.
  auto com = [](unsigned n, unsigned baud = 115200) { return SerialTarget{n, "", baud, 'N', 8, 1}; };
  auto dev = [](const char* path, unsigned baud = 115200) { return SerialTarget{0, path, baud, 'N', 8, 1}; };
  const Case cases[] = {
      {"COM3", com(3)},
      {"com12:9600", com(12, 9600)},
      {"  COM1  ", com(1)},
      {"COM255:4000000", com(255, 4000000)},
      {"/dev/ttyUSB0", dev("/dev/ttyUSB0")},
      {"/dev/pts/3:57600", dev("/dev/pts/3", 57600)},
      {"/dev/serial/by-id/usb-FTDI_A1-if00", dev("/dev/serial/by-id/usb-FTDI_A1-if00")},
      // Not serial targets: addresses, bad numbers, paths outside /dev/.
      {"192.168.0.100", std::nullopt},
      {"", std::nullopt},
      {"COM", std::nullopt},
      {"COM0", std::nullopt},
      {"COM256", std::nullopt},
      {"COM-1", std::nullopt},
      {"COM3x", std::nullopt},
      {"COM3:", std::nullopt},
      {"COM3:0", std::nullopt},
      {"COM3:+9600", std::nullopt},
      {"COM3:4000001", std::nullopt},
      {"COM3:96OO", std::nullopt},
      {"/dev/", std::nullopt},
      {"/dev/../etc/passwd", std::nullopt},
      {"/dev/pts/../../etc/shadow", std::nullopt},
      {"/dev//ttyS0", std::nullopt},
      {"/dev/tty S0", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"ttyUSB0", std::nullopt},
  };
  // EXPECT lets the loop go on after a mismatch, and the streamed text names the failing input.
  for (const Case& c : cases) EXPECT_EQ(ParseSerialTarget(c.text), c.expected) << c.text;
}

}  // namespace
