// SPDX-License-Identifier: MIT
#pragma once
// The receive thread's own queue: datagrams already taken from the socket
// that wait for a free slot of the endpoint's ring. It lets the thread drain
// the socket as fast as the kernel delivers while the owner handles one
// notification at a time, so that a burst waits here instead of in the
// kernel's buffer, which for an ordinary user holds only about 500 replies.
//
// One thread fills it (the receive thread) and one side empties it (the
// thread that hands the datagrams to the owner), and neither ever waits for
// the other: there is no lock. The datagrams are written into chunks of
// memory that are linked one after the other; the filling side publishes
// each datagram by moving its chunk's end forward and allocates a new chunk
// itself when one is full, the emptying side frees each chunk it has read
// to its end. Nothing already queued is ever moved or copied again, so a
// push costs the same however long the queue.
//
// Pushes must come from one thread at a time, and Front, Pop and Empty from
// one thread at a time (a hand-over between threads of either side must
// order their accesses, as the owner's hand-off does); Size and Dropped
// may be read from anywhere.
//
// It holds up to MOST_DATAGRAMS. That bound holds a search of the largest
// segment a broadcast reaches in practice, a /16 of 65,534 devices, even if
// the owner handled none of the replies meanwhile: about 2 MiB of search
// replies, at most 35 MiB of datagrams of the largest size. Past it a
// datagram is dropped and counted.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace transport {

class DatagramQueue {
 public:
  static constexpr std::size_t MOST_DATAGRAMS = 65536;
  // The longest datagram a push takes.
  static constexpr int MOST_BYTES = 512;

  struct Datagram {
    const char* bytes;
    int length;
    sockaddr_in sender;
  };

  explicit DatagramQueue(std::size_t mostDatagrams = MOST_DATAGRAMS);
  ~DatagramQueue();
  DatagramQueue(const DatagramQueue&) = delete;
  DatagramQueue& operator=(const DatagramQueue&) = delete;

  // Filling side: appends a copy of the datagram (0 to MOST_BYTES bytes);
  // when the queue is full, drops it and counts it instead.
  void Push(const char* bytes, int length, const sockaddr_in& sender);

  // Emptying side.
  bool Empty() const;
  // The oldest datagram, when not Empty; valid until the next Pop.
  Datagram Front() const;
  void Pop();

  // Any thread.
  std::size_t Size() const { return size_.load(std::memory_order_acquire); }
  // Datagrams dropped because the queue was full.
  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Chunk;
  struct Header {
    int length;
    sockaddr_in sender;
  };

  // Whether a record waits at the emptying side's place in its chunk.
  bool AtReadableRecord() const;

  const std::size_t most_;
  // The emptying side's place: the chunk it reads and where in it. It moves
  // on to the next chunk once this one is read to its end and followed.
  Chunk* head_;
  std::size_t readAt_ = 0;
  Chunk* tail_;  // the chunk the filling side writes
  std::atomic<std::size_t> size_ = 0;
  std::atomic<std::uint64_t> dropped_ = 0;
};

}  // namespace transport
