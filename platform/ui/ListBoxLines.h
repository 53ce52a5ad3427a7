// SPDX-License-Identifier: MIT
#pragma once
// The lines of a list box, kept beside its widget as the bytes they were
// given (GBK), in list order. A sorted list finds a new line's place by binary
// search over these bytes, without converting or copying any line's text.
//
// Sort order: bytes compared as unsigned values, a shorter text first on a
// common prefix; a new line goes after the lines equal to it, so equal lines
// keep the order in which they came.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/LineOrder.h"

namespace platform {

// <0, 0 or >0 as `a` sorts before, with or after `b`.
int CompareLineBytes(std::string_view a, std::string_view b);

class ListBoxLines {
 public:
  using Id = LineOrder::Id;

  int Count() const { return order_.Count(); }
  // The text of line `index` (0 <= index < Count()); valid until the next Clear.
  std::string_view Text(int index) const { return TextOf(order_.At(index)); }

  // Where a sorted list puts `text`: after every line that is not greater.
  int SortedPosition(std::string_view text) const;

  // Puts `text` in as line `index` (0 <= index <= Count()); gives the line's
  // id, which names it until the next Clear wherever later lines push it.
  Id Insert(int index, std::string_view text);
  std::string_view TextOf(Id id) const;

  void Clear();

 private:
  struct Span {
    std::uint32_t offset, length;
  };

  LineOrder order_;
  std::string bytes_;        // every line's bytes, one after the other, in the order they came
  std::vector<Span> spans_;  // by id
};

}  // namespace platform
