// SPDX-License-Identifier: MIT
// The simulator's command line: what it builds and what it turns away.
#include <gtest/gtest.h>

#include "tools/device/Options.h"

namespace device {
namespace {

// The options, or nullopt with the reason in `error`, for tables of cases.
std::optional<Options> Parse(std::vector<std::string> args, std::string* error) {
  // On success `error` is left as it was; it is written just on the failing path.
  posix::Result<Options> options = ParseOptions(args);
  if (!options) {
    *error = options.Why();
    return std::nullopt;
  }
  // Moves the options out of the local result, which ends with this function.
  return std::move(*options);
}

TEST(OptionsTest, DevicesFromARangeAndFromFullSettings) {
  std::string error;
  const auto options = Parse({"--devices", "198.18.0.254-198.18.1.1", "--device",
                              "ip=198.18.2.5,mask=255.255.0.0,gw=198.18.0.1,mac=00:1A:2B:3C:4D:5E,mode=dhcp"},
                             &error);
  ASSERT_TRUE(options) << error;
  // Fatal, since the checks below index up to 4.
  ASSERT_EQ(options->devices.size(), 5u);
  EXPECT_EQ(protocol::FormatIpv4(options->devices[3].address), "198.18.1.1");
  EXPECT_EQ(protocol::FormatIpv4(options->devices[3].gateway), "198.18.1.1");  // first host of its own /24
  EXPECT_EQ(protocol::FormatMac(options->devices[3].mac), "02:00:C6:12:01:01");
  const protocol::Settings& full = options->devices[4];
  EXPECT_EQ(full.mode, protocol::AddressMode::Dhcp);
  EXPECT_EQ(protocol::FormatIpv4(full.mask), "255.255.0.0");
  EXPECT_EQ(protocol::FormatIpv4(full.gateway), "198.18.0.1");
  EXPECT_EQ(protocol::FormatMac(full.mac), "00:1A:2B:3C:4D:5E");
}

// --pty names no address, so the single device comes from the default.
TEST(OptionsTest, WithoutDevicesPlaysOneAtTheFirstLabAddress) {
  std::string error;
  const auto options = Parse({"--pty"}, &error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(options->devices.size(), 1u);
  EXPECT_EQ(protocol::FormatIpv4(options->devices[0].address), "198.18.0.10");
}

TEST(OptionsTest, BadOptionsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"--devices", "198.18.0.12-198.18.0.10"}, "bad --devices"},
      {{"--devices", "198.18.0.300"}, "bad --devices"},
      {{"--devices", "198.18.0.0-198.19.0.0"}, "more than 65536"},
      {{"--device", "mask=255.0.0.0"}, "needs ip="},
      {{"--device", "ip=198.18.0.10,mac=00:1A:2B"}, "bad field 'mac=00:1A:2B'"},
      {{"--device", "ip=198.18.0.10,mode=auto"}, "bad field 'mode=auto'"},
      {{"--devices", "198.18.0.10-198.18.0.11", "--device", "ip=198.18.0.11"}, "198.18.0.11 is given twice"},
      {{"--port", "65536"}, "bad --port"},
      {{"--bind", "localhost"}, "bad --bind"},
      {{"--pty", "--serial", "/dev/ttyS0"}, "exclude each other"},
      {{"--fault", "sometimes"}, "unknown fault"},
      {{"--log"}, "--log needs a value"},
      {{"--restart-after", "-1"}, "bad --restart-after '-1' (0 to 3600000 milliseconds)"},
      {{"--restart-after", "3600001"}, "bad --restart-after"},
      {{"--verbose"}, "unknown option '--verbose'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, &error)) << c.args[0];
    // Both the offending text and the reason are matched where the table gives them, so a message
    // has to name what was typed.
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.args[0] << " gave: " << error;
  }
}

// Paths under by-path hold colons of their own. In the third case the text after the last colon is
// 1.0-port0, which is no number, so it stays part of the path and the speed falls back to 115200.
// With :50 added, the last colon does introduce a speed and the earlier ones remain in the path.
TEST(OptionsTest, ASerialLineTakesItsSpeedAfterTheLastColon) {
  const struct {
    const char* given;
    const char* path;
    unsigned baud;
  } cases[] = {
      {"/dev/ttyUSB0:9600", "/dev/ttyUSB0", 9600},
      {"/dev/ttyUSB0", "/dev/ttyUSB0", 115200},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0-port0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0-port0",
       115200},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0-port0:50", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.0-port0",
       50},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto options = Parse({"--serial", c.given}, &error);
    ASSERT_TRUE(options) << c.given << ": " << error;
    EXPECT_EQ(options->serialPath, c.path);
    // The default speed is checked here as well, for the two cases without a suffix.
    EXPECT_EQ(options->serialBaud, c.baud) << c.given;
  }
  // Suffixes made of digits alone are judged as speeds and refused, not quietly kept as part of
  // the path. 4000001 is one above a speed that is accepted, and 99999999999 does not fit in 32
  // bits.
  for (const char* speed : {"1234", "0", "4000001", "99999999999"}) {
    std::string error;
    EXPECT_FALSE(Parse({"--serial", std::string("/dev/ttyS0:") + speed}, &error)) << speed;
    EXPECT_NE(error.find(std::string("bad --serial speed '") + speed + "' (one of 50, 75,"), std::string::npos)
        << error;
  }
}

// The MAC of --device is read as chronelctl reads it: a blank or a sign
// before a pair is refused, not taken as part of a number.
TEST(OptionsTest, MacWithABlankOrASignIsRefused) {
  // These strings have the normal 17 characters, so a check of the length alone would let them
  // through. Number parsing in the style of strtoul skips blanks and accepts signs, which is why
  // each pair must be checked for hex digits.
  for (const char* mac : {" 0:1A:2B:3C:4D:5E", "+0:1A:2B:3C:4D:5E", "00:1A:2B:3C:4D:-E"}) {
    std::string error;
    EXPECT_FALSE(Parse({"--device", std::string("ip=198.18.0.10,mac=") + mac}, &error)) << mac;
    EXPECT_NE(error.find("bad field 'mac="), std::string::npos) << mac << " gave: " << error;
  }
}

}  // namespace
}  // namespace device
