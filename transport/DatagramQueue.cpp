// SPDX-License-Identifier: MIT
#include "transport/DatagramQueue.h"

#include <cstring>

namespace transport {
namespace {

// Taken records are cut off the front once they are this many bytes and
// half the buffer, so the copying stays linear in what passes through.
constexpr std::size_t kCompactFrom = 64 * 1024;
// An emptied queue keeps a buffer up to this size for the next burst and
// gives a larger one back.
constexpr std::size_t kKeptCapacity = 256 * 1024;

}  // namespace

void DatagramQueue::Push(const char* bytes, int length, const sockaddr_in& sender) {
  if (count_ >= most_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (head_ >= kCompactFrom && head_ * 2 >= records_.size()) {
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  const Header header{length, sender};
  const std::size_t at = records_.size();
  records_.resize(at + sizeof header + static_cast<std::size_t>(length));
  std::memcpy(records_.data() + at, &header, sizeof header);
  if (length > 0) std::memcpy(records_.data() + at + sizeof header, bytes, static_cast<std::size_t>(length));
  ++count_;
}

DatagramQueue::Datagram DatagramQueue::Front() const {
  Header header;
  std::memcpy(&header, records_.data() + head_, sizeof header);
  return {records_.data() + head_ + sizeof header, header.length, header.sender};
}

void DatagramQueue::Pop() {
  if (count_ == 0) return;
  head_ += sizeof(Header) + static_cast<std::size_t>(Front().length);
  if (--count_ > 0) return;
  head_ = 0;
  if (records_.capacity() > kKeptCapacity) {
    std::vector<char>().swap(records_);
  } else {
    records_.clear();
  }
}

}  // namespace transport
