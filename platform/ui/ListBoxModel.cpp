// SPDX-License-Identifier: MIT
#include "platform/ui/ListBoxModel.h"

#include "platform/ui/TextCodec.h"

namespace platform {

int ListBoxModel::Add(std::string_view text, bool sorted) {
  const int index = sorted ? lines_.SortedPosition(text) : lines_.Count();
  unshown_.push_back({index, lines_.Insert(index, text)});
  return index;
}

void ListBoxModel::ShowAll() {
  // Replaying the insertions in order puts each line where it went then;
  // the view and its selection follow each one as with any insertion.
  std::vector<Unshown> lines;
  lines.swap(unshown_);
  for (const Unshown& line : lines) {
    beginInsertRows(QModelIndex(), line.index, line.index);
    shown_.Insert(line.index, line.id);
    endInsertRows();
  }
}

void ListBoxModel::Clear() {
  beginResetModel();
  lines_.Clear();
  shown_.Clear();
  unshown_.clear();
  endResetModel();
}

int ListBoxModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_.Count(); }

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_.Count()) return QVariant();
  const std::string_view text = lines_.TextOf(shown_.At(index.row()));
  return ToUnicode(CString(text.data(), static_cast<int>(text.size())));
}

}  // namespace platform
