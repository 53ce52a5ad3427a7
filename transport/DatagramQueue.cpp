// SPDX-License-Identifier: MIT
#include "transport/DatagramQueue.h"

#include <cstring>
#include <utility>

namespace transport {

// Records of one chunk follow each other: a Header, then its bytes.
struct DatagramQueue::Chunk {
  // Room for many search replies, and always for at least one datagram of
  // the largest size.
  static constexpr std::size_t CAPACITY = 64 * 1024;

  // The end of what the filling side has published: the emptying side reads
  // records up to here. Once `next` is set, it no longer moves.
  std::atomic<std::size_t> end = 0;
  std::atomic<Chunk*> next = nullptr;
  char records[CAPACITY];
  static_assert(CAPACITY >= sizeof(Header) + MOST_BYTES);
};

DatagramQueue::DatagramQueue(std::size_t mostDatagrams) : most_(mostDatagrams), head_(new Chunk), tail_(head_) {}

DatagramQueue::~DatagramQueue() {
  while (head_ != nullptr) delete std::exchange(head_, head_->next.load(std::memory_order_relaxed));
}

void DatagramQueue::Push(const char* bytes, int length, const sockaddr_in& sender) {
  if (size_.load(std::memory_order_acquire) >= most_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const std::size_t record = sizeof(Header) + static_cast<std::size_t>(length);
  std::size_t at = tail_->end.load(std::memory_order_relaxed);
  if (at + record > Chunk::CAPACITY) {
    // Allocated by this side alone, and linked only once complete.
    Chunk* fresh = new Chunk;
    tail_->next.store(fresh, std::memory_order_release);
    tail_ = fresh;
    at = 0;
  }
  const Header header{length, sender};
  std::memcpy(tail_->records + at, &header, sizeof header);
  if (length > 0) std::memcpy(tail_->records + at + sizeof header, bytes, static_cast<std::size_t>(length));
  tail_->end.store(at + record, std::memory_order_release);
  size_.fetch_add(1, std::memory_order_release);
}

bool DatagramQueue::AtReadableRecord() const { return readAt_ < head_->end.load(std::memory_order_acquire); }

bool DatagramQueue::Empty() const {
  if (AtReadableRecord()) return false;
  // The chunk's end no longer moves once its successor is linked: read
  // again, then the successor holds the next record, if any.
  Chunk* next = head_->next.load(std::memory_order_acquire);
  return next == nullptr || (!AtReadableRecord() && next->end.load(std::memory_order_acquire) == 0);
}

DatagramQueue::Datagram DatagramQueue::Front() const {
  Chunk* chunk = head_;
  std::size_t at = readAt_;
  if (!AtReadableRecord()) {
    chunk = head_->next.load(std::memory_order_acquire);
    at = 0;
  }
  Header header;
  std::memcpy(&header, chunk->records + at, sizeof header);
  return {chunk->records + at + sizeof header, header.length, header.sender};
}

void DatagramQueue::Pop() {
  if (Empty()) return;
  if (!AtReadableRecord()) {
    // Read to its end and followed: the filling side is done with it.
    delete std::exchange(head_, head_->next.load(std::memory_order_acquire));
    readAt_ = 0;
  }
  readAt_ += sizeof(Header) + static_cast<std::size_t>(Front().length);
  size_.fetch_sub(1, std::memory_order_release);
}

}  // namespace transport
