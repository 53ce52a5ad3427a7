// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/comm/PortName.h"
#include "posix/testing/PtyPair.h"

namespace {
using namespace platform::comm;

// Checks the fixed table that ties COM numbers to device paths, in both directions and through the
// name resolver. The cases are the two ends of each range: 1 to 64 are ttyS0 to ttyS63, 65 to 128
// are ttyUSB0 to ttyUSB63, and 129 to 192 are ttyACM0 to ttyACM63.
TEST(ComDeviceTable, FixedRangesMapBothWays) {
  struct Case {
    unsigned com;
    const char* device;
  };
  const Case cases[] = {
      {1, "/dev/ttyS0"},     {64, "/dev/ttyS63"},    {65, "/dev/ttyUSB0"},
      {128, "/dev/ttyUSB63"}, {129, "/dev/ttyACM0"}, {192, "/dev/ttyACM63"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::DevicePathForCom(c.com), c.device);
    EXPECT_EQ(posix::ComNumberForDevice(c.device), c.com);
    EXPECT_EQ(ResolvePortPath("\\\\.\\COM" + std::to_string(c.com)), c.device);
    EXPECT_EQ(ResolvePortPath("COM" + std::to_string(c.com)), c.device);
  }
}

TEST(ComDeviceTable, RefusesPathsOutsideDevAndUnknownNumbers) {
  // Number 0 means no COM number. Each family stops at 63, so ttyS64 is refused although ttyS63 is
  // COM64.
  for (const char* path : {"/etc/passwd", "/dev/", "/dev/../etc/passwd", "/dev/pts/../../etc/shadow", "ttyS0",
                           "/dev/ttyS64", "/dev/ttyUSB99"}) {
    EXPECT_EQ(posix::ComNumberForDevice(path), 0u) << path;
  }
  EXPECT_EQ(posix::DevicePathForCom(0), "");
  EXPECT_EQ(posix::DevicePathForCom(254), "");  // nothing assigned that high in this run
  EXPECT_EQ(ResolvePortPath("\\\\.\\COM0"), "");
  EXPECT_EQ(ResolvePortPath("/dev/ttyUSB0"), "/dev/ttyUSB0");  // a device path opens directly
}

}  // namespace
