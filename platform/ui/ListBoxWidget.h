// SPDX-License-Identifier: MIT
#pragma once
// The widget of a "LISTBOX" control: a list view over the box's own lines
// (ListBoxModel). Lines go in at once; the view catches up once per frame of
// the display, so a burst of thousands of lines neither lays out nor paints
// the list once per line, and the operator can scroll and select while it
// fills. All lines are the same height, so the view never measures a line's
// text to lay the list out.
//
// The class has no meta-object of its own (the build runs no moc): find it
// with dynamic_cast, never with qobject_cast or findChildren<ListBoxWidget*>,
// which would take any list view (a combo box's drop-down list too) for one.

#include <QBasicTimer>
#include <QListView>
#include <functional>
#include <string_view>

#include "platform/ui/ListBoxModel.h"

namespace platform {

class ListBoxWidget : public QListView {
 public:
  explicit ListBoxWidget(QWidget* parent = nullptr);

  const ListBoxLines& Lines() const { return model_->Lines(); }
  // Puts a line in (in text order when `sorted`, else last); gives its index.
  int AddLine(std::string_view text, bool sorted);
  void Clear();

  // The selected line's index, or -1.
  int SelectedLine();
  // Selects line `index`, or none for an index outside the list.
  void SelectLine(int index);
  // Selects line `index` as the operator's click does, notifying as it does.
  void ChooseLine(int index);
  // Shows every line now and lays the view out, rather than at the next
  // frame: for a picture of the list taken at once.
  void CatchUp();
  // Calls `handler` after each change of the selection, except while this
  // widget's signals are blocked (changes made by the program).
  void OnSelectionChange(std::function<void()> handler);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void ShowAllLines();
  int FrameIntervalMs() const;

  ListBoxModel* model_;
  QBasicTimer frame_;  // runs while lines wait to be shown
};

}  // namespace platform
