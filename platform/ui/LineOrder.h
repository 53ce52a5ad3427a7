// SPDX-License-Identifier: MIT
#pragma once
// The order of a list's lines as a sequence of line ids, kept in chunks of a
// few hundred so that a line goes in anywhere by moving at most one chunk's
// ids, and a position is found by walking the chunks rather than the lines.
// Tens of thousands of lines stay cheap to insert into one by one.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

class LineOrder {
 public:
  using Id = std::uint32_t;

  int Count() const { return count_; }
  Id At(int index) const;  // 0 <= index < Count()
  void Insert(int index, Id id);  // 0 <= index <= Count()
  void Clear();

  // The first position whose id `notAfter` rejects, for a predicate that
  // holds for a leading run of the sequence and then no more (binary search).
  template <class Predicate>
  int PartitionPoint(Predicate notAfter) const {
    const auto chunk = std::partition_point(chunks_.begin(), chunks_.end(),
                                            [&](const std::vector<Id>& c) { return notAfter(c.back()); });
    int before = 0;
    for (auto c = chunks_.begin(); c != chunk; ++c) before += static_cast<int>(c->size());
    if (chunk == chunks_.end()) return before;
    return before + static_cast<int>(std::partition_point(chunk->begin(), chunk->end(), notAfter) - chunk->begin());
  }

 private:
  // A chunk splits in two when it reaches twice this size.
  static constexpr std::size_t CHUNK_SIZE = 256;

  std::vector<std::vector<Id>> chunks_;  // never holds an empty chunk
  int count_ = 0;
};

}  // namespace platform
