// SPDX-License-Identifier: MIT
#include "transport/DatagramQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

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

// Pushes run ahead of pops for a long while, so the queue spans many chunks
// of memory, frees those it has read and empties again; every datagram
// keeps its bytes, its sender and its place.
TEST(DatagramQueueTest, KeepsBytesSendersAndOrderAcrossChunks) {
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

// The receive thread fills the queue while the delivery side empties it,
// neither waiting for the other: each datagram arrives whole and in order,
// also where a chunk of memory is taken or freed under the other side's
// hands.
TEST(DatagramQueueTest, OneThreadFillsWhileAnotherEmpties) {
  constexpr int datagrams = 200000;
  transport::DatagramQueue queue(datagrams);
  std::jthread filler([&] {
    for (int i = 0; i < datagrams; ++i) {
      const std::string bytes(static_cast<std::size_t>(i % 513), static_cast<char>(i));
      queue.Push(bytes.data(), static_cast<int>(bytes.size()), From(i % 65536));
    }
  });
  int taken = 0;
  while (taken < datagrams) {
    if (queue.Empty()) {
      std::this_thread::yield();
      continue;
    }
    int port = -1;
    const std::string bytes = Take(queue, &port);
    ASSERT_EQ(bytes, std::string(static_cast<std::size_t>(taken % 513), static_cast<char>(taken))) << taken;
    ASSERT_EQ(port, taken % 65536);
    ++taken;
  }
  filler.join();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(queue.Dropped(), 0u);
}

}  // namespace
