// SPDX-License-Identifier: MIT
// The client's serial link on a pty pair: a line that hangs up is lost at
// once, whatever the link last did; a line another program holds is not
// opened.
#include <gtest/gtest.h>

#include <string>

#include "client/SerialLink.h"
#include "posix/testing/PtyPair.h"

namespace {

using posix::testing::PtyPair;

TEST(SerialLink, AHungUpLineIsLostBeforeAnyReadOrWriteFindsOut) {
  PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  client::SerialLink link;
  const posix::Status opened = link.Open(line.SlavePath(), 115200);
  ASSERT_TRUE(opened) << opened.Why();
  EXPECT_FALSE(link.Lost());
  line.HangUp();
  // A wait on the line sees the hang-up first; the command that waited must
  // be told the line went, not that its replies are missing.
  EXPECT_TRUE(link.Lost());
}

TEST(SerialLink, ALineHeldByAnotherOpenerIsRefusedAsInUse) {
  PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  client::SerialLink first, second;
  const posix::Status opened = first.Open(line.SlavePath(), 115200);
  ASSERT_TRUE(opened) << opened.Why();
  const posix::Status refused = second.Open(line.SlavePath(), 115200);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Why(), line.SlavePath() + ": in use by another program");
}

}  // namespace
