// SPDX-License-Identifier: MIT
#include "platform/ui/ListBoxLines.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Keeps all line text in one growing buffer and the list order as separate ids, so a line inserted
// in the middle moves ids but no text.
int CompareLineBytes(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // memcmp compares as unsigned
  if (bytes != 0) return bytes < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int ListBoxLines::SortedPosition(std::string_view text) const {
  // Needs lines already in this order: among "a", "b", "b", "c", a new "b" gets position 3.
  return order_.PartitionPoint([&](Id line) { return CompareLineBytes(TextOf(line), text) <= 0; });
}

ListBoxLines::Id ListBoxLines::Insert(int index, std::string_view text) {
  // Taken before the push, so the id is the index of the line's own span.
  const Id id = static_cast<Id>(spans_.size());
  spans_.push_back({static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(text.size())});
  bytes_.append(text);
  order_.Insert(index, id);
  return id;
}

std::string_view ListBoxLines::TextOf(Id id) const {
  const Span span = spans_[id];
  return std::string_view(bytes_).substr(span.offset, span.length);
}

void ListBoxLines::Clear() {
  order_.Clear();
  bytes_.clear();
  spans_.clear();
}

}  // namespace platform
