// SPDX-License-Identifier: MIT
#include "transport/DatagramQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

sockaddr_in From(int port) {
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  sender.sin_port = htons(static_cast<uint16_t>(port));
  return sender;
}

std::string Take(transport::DatagramQueue& queue, int* port = nullptr) {
  const transport::DatagramQueue::Datagram front = queue.Front();
  std::string bytes(front.bytes, static_cast<std::size_t>(front.length));
  if (port) *port = ntohs(front.sender.sin_port);
  queue.Pop();
  return bytes;
}

// Pushes run ahead of pops for a long while, so the buffer grows, has its
// taken front cut off and empties again; every datagram keeps its bytes,
// its sender and its place.
TEST(DatagramQueueTest, KeepsBytesSendersAndOrderThroughGrowthAndCompaction) {
  transport::DatagramQueue queue;
  int pushed = 0, taken = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; ++i, ++pushed) {
      const std::string bytes(static_cast<std::size_t>(pushed % 513), static_cast<char>(pushed));
      queue.Push(bytes.data(), static_cast<int>(bytes.size()), From(pushed % 65536));
      if (i % 3 == 0) {
        int port = -1;
        ASSERT_EQ(Take(queue, &port), std::string(static_cast<std::size_t>(taken % 513), static_cast<char>(taken)));
        ASSERT_EQ(port, taken % 65536);
        ++taken;
      }
    }
    while (!queue.Empty()) {
      ASSERT_EQ(Take(queue), std::string(static_cast<std::size_t>(taken % 513), static_cast<char>(taken)));
      ++taken;
    }
  }
  EXPECT_EQ(taken, pushed);
  EXPECT_EQ(queue.Dropped(), 0u);
}

TEST(DatagramQueueTest, PastItsBoundDropsAndCountsTheNewest) {
  transport::DatagramQueue queue(3);
  for (const char* bytes : {"a", "b", "c", "d", "e"}) queue.Push(bytes, 1, From(1));
  EXPECT_EQ(queue.Size(), 3u);
  EXPECT_EQ(queue.Dropped(), 2u);
  EXPECT_EQ(Take(queue), "a");
  queue.Push("f", 1, From(1));
  for (const char* expected : {"b", "c", "f"}) EXPECT_EQ(Take(queue), expected);
  EXPECT_TRUE(queue.Empty());
}

}  // namespace
