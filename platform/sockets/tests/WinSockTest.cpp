// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <thread>

#include "platform/sockets/DatagramReceive.h"
#include "platform/sockets/WinSock.h"

namespace {

TEST(WinSockTest, EveryStartUpPairsWithOneCleanUp) {
  const int before = platform::win::WinsockUsers();
  WSADATA data;
  ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0202);
  EXPECT_EQ(data.wHighVersion, 0x0202);
  ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(platform::win::WinsockUsers(), before);
  if (before == 0) {
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "a clean-up without a start-up must fail";
  }
  EXPECT_EQ(WSAStartup(0x0101, &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(platform::win::WinsockUsers(), before);
}

// A wait on a silent socket must end when another thread sets the wake
// event, or a transport could never stop its receive thread.
TEST(WinSockTest, SettingTheWakeEventEndsAWaitOnASilentSocket) {
  const SOCKET quiet = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(quiet, INVALID_SOCKET);
  platform::WakeEvent wake;
  ASSERT_TRUE(wake.IsValid());
  platform::WaitResult result;
  std::thread receiver([&] { result = platform::WaitForDatagramOrWake(quiet, wake); });
  wake.Set();
  receiver.join();
  EXPECT_TRUE(result.woken);
  EXPECT_FALSE(result.datagramWaiting);
  closesocket(quiet);
}

}  // namespace
