// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "posix/ComDeviceTable.h"
#include "platform/comm/testing/PtyPair.h"

namespace {
using namespace posix;

TEST(ComDeviceTable, OtherDevicesGetAStableNumberAboveTheFixedRanges) {
  const unsigned first = ComNumberForDevice("/dev/pts/test-a");
  EXPECT_GE(first, 193u);
  EXPECT_LE(first, kHighestComNumber);
  EXPECT_EQ(ComNumberForDevice("/dev/pts/test-a"), first);
  EXPECT_NE(ComNumberForDevice("/dev/pts/test-b"), first);
  EXPECT_EQ(DevicePathForCom(first), "/dev/pts/test-a");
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
