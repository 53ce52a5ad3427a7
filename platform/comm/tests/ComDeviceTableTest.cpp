#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/comm/ComDeviceTable.h"
#include "platform/comm/testing/PtyPair.h"

namespace {
using namespace platform::comm;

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
    EXPECT_EQ(DevicePathForCom(c.com), c.device);
    EXPECT_EQ(ComNumberForDevice(c.device), c.com);
    EXPECT_EQ(ResolvePortPath("\\\\.\\COM" + std::to_string(c.com)), c.device);
    EXPECT_EQ(ResolvePortPath("COM" + std::to_string(c.com)), c.device);
  }
}

TEST(ComDeviceTable, OtherDevicesGetAStableNumberAboveTheFixedRanges) {
  const unsigned first = ComNumberForDevice("/dev/pts/test-a");
  EXPECT_GE(first, 193u);
  EXPECT_LE(first, kHighestComNumber);
  EXPECT_EQ(ComNumberForDevice("/dev/pts/test-a"), first);
  EXPECT_NE(ComNumberForDevice("/dev/pts/test-b"), first);
  EXPECT_EQ(DevicePathForCom(first), "/dev/pts/test-a");
}

TEST(ComDeviceTable, RefusesPathsOutsideDevAndUnknownNumbers) {
  for (const char* path : {"/etc/passwd", "/dev/", "/dev/../etc/passwd", "/dev/pts/../../etc/shadow", "ttyS0",
                           "/dev/ttyS64", "/dev/ttyUSB99"}) {
    EXPECT_EQ(ComNumberForDevice(path), 0u) << path;
  }
  EXPECT_EQ(DevicePathForCom(0), "");
  EXPECT_EQ(DevicePathForCom(254), "");  // nothing assigned that high in this run
  EXPECT_EQ(ResolvePortPath("\\\\.\\COM0"), "");
  EXPECT_EQ(ResolvePortPath("/dev/ttyUSB0"), "/dev/ttyUSB0");  // a device path opens directly
}

TEST(ComDeviceTable, NumbersOfPathsNoLongerPresentGoToNewPaths) {
  namespace fs = std::filesystem;
  const fs::path directory = "/dev/shm/chronel-com-table-" + std::to_string(getpid());
  fs::create_directory(directory);
  // Every assignable number goes to a path that exists; then one more
  // existing path finds none left.
  std::vector<std::string> paths;
  for (int i = 0;; ++i) {
    const std::string path = (directory / std::to_string(i)).string();
    std::ofstream{path};
    if (ComNumberForDevice(path) == 0) break;
    paths.push_back(path);
    ASSERT_LE(paths.size(), 255u);
  }
  EXPECT_EQ(ComNumberForDevice("/dev/shm/still-none-left"), 0u);
  // Gone (ports closed, say): their numbers are free for a new pty.
  fs::remove_all(directory);
  platform::comm::testing::PtyPair pty;
  const unsigned number = ComNumberForDevice(pty.SlavePath());
  EXPECT_NE(number, 0u);
  EXPECT_EQ(DevicePathForCom(number), pty.SlavePath());
}

}  // namespace
