// SPDX-License-Identifier: MIT
#pragma once
// The receive thread's own queue: datagrams already taken from the socket
// that wait for a free slot of the endpoint's ring. It lets the thread drain
// the socket as fast as the kernel delivers while the owner handles one
// notification at a time, so that a burst waits here instead of in the
// kernel's buffer, which for an ordinary user holds only about 500 replies.
//
// It has no lock of its own: it is filled from the socket and emptied into
// the endpoint's ring by the receive thread or the owner's thread, always
// under the session's lock (UdpReceiveSession). Only the count of datagrams
// dropped is read without.
//
// It grows as needed up to MOST_DATAGRAMS. That bound holds a search of the
// largest segment a broadcast reaches in practice, a /16 of 65,534 devices,
// even if the owner handled none of the replies meanwhile: about 2 MiB of
// search replies, at most 35 MiB of datagrams of the largest size. Past it a
// datagram is dropped and counted.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace transport {

class DatagramQueue {
 public:
  static constexpr std::size_t MOST_DATAGRAMS = 65536;

  struct Datagram {
    const char* bytes;
    int length;
    sockaddr_in sender;
  };

  explicit DatagramQueue(std::size_t mostDatagrams = MOST_DATAGRAMS) : most_(mostDatagrams) {}

  // Appends a copy of the datagram; when the queue is full, drops it and
  // counts it instead.
  void Push(const char* bytes, int length, const sockaddr_in& sender);
  bool Empty() const { return count_ == 0; }
  std::size_t Size() const { return count_; }
  // The oldest datagram; valid until the next Push or Pop.
  Datagram Front() const;
  void Pop();

  // Datagrams dropped because the queue was full; any thread may read it.
  std::uint64_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  struct Header {
    int length;
    sockaddr_in sender;
  };

  const std::size_t most_;
  // The queued datagrams, each a Header and its bytes, oldest from `head_`.
  std::vector<char> records_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::atomic<std::uint64_t> dropped_ = 0;
};

}  // namespace transport
