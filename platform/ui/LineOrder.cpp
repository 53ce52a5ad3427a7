// SPDX-License-Identifier: MIT
#include "platform/ui/LineOrder.h"

namespace platform {

LineOrder::Id LineOrder::At(int index) const {
  for (const std::vector<Id>& chunk : chunks_) {
    const int size = static_cast<int>(chunk.size());
    if (index < size) return chunk[static_cast<std::size_t>(index)];
    index -= size;
  }
  return 0;  // outside the sequence; callers check the index first
}

void LineOrder::Insert(int index, Id id) {
  ++count_;
  if (chunks_.empty()) {
    chunks_.push_back({id});
    return;
  }
  // The chunk holding `index`; the end of the sequence belongs to the last chunk.
  auto chunk = chunks_.begin();
  while (chunk + 1 != chunks_.end() && index > static_cast<int>(chunk->size())) {
    index -= static_cast<int>(chunk->size());
    ++chunk;
  }
  index = std::min(index, static_cast<int>(chunk->size()));
  chunk->insert(chunk->begin() + index, id);
  if (chunk->size() >= 2 * CHUNK_SIZE) {
    std::vector<Id> upper(chunk->begin() + CHUNK_SIZE, chunk->end());
    chunk->resize(CHUNK_SIZE);
    chunks_.insert(chunk + 1, std::move(upper));
  }
}

void LineOrder::Clear() {
  chunks_.clear();
  count_ = 0;
}

}  // namespace platform
