// SPDX-License-Identifier: MIT
#pragma once
// What the list view of a list box shows: the box's lines (ListBoxLines)
// as a Qt item model. Lines are added to the box at once, but the view hears
// of them only when ShowAll() runs (once per frame, see ListBoxWidget), so a
// burst of thousands of lines costs the view one layout per frame instead of
// one per line. Until then the view keeps showing the lines it knows, each
// with its own text, and whatever the operator selects there stays on that
// line when the others arrive.

#include <QAbstractListModel>
#include <string_view>
#include <vector>

#include "platform/ui/LineOrder.h"
#include "platform/ui/ListBoxLines.h"

namespace platform {

class ListBoxModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  const ListBoxLines& Lines() const { return lines_; }

  // Puts a line in, in text order when `sorted`, else at the end; gives its index.
  int Add(std::string_view text, bool sorted);
  // Tells the view about every line added since the last time, in the order
  // they came, so its rows then match the lines one to one.
  void ShowAll();
  bool AllShown() const { return unshown_.empty(); }
  void Clear();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  struct Unshown {
    int index;
    ListBoxLines::Id id;
  };

  ListBoxLines lines_;
  LineOrder shown_;  // the lines the view knows, in its row order
  std::vector<Unshown> unshown_;
};

}  // namespace platform
