// SPDX-License-Identifier: MIT
#include "platform/ui/ListBoxWidget.h"

#include <QScreen>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Stores added lines in the model at once and lets a timer pass them to the view in batches.
// Methods that read or set the selection show the waiting lines first, because only then do view
// rows equal line indexes.
constexpr double DEFAULT_REFRESH_HZ = 60;
}

ListBoxWidget::ListBoxWidget(QWidget* parent) : QListView(parent), model_(new ListBoxModel(this)) {
  setUniformItemSizes(true);
  setModel(model_);
}

int ListBoxWidget::AddLine(std::string_view text, bool sorted) {
  const int index = model_->Add(text, sorted);
  // A running timer is left alone; restarting it for each line would postpone the update while
  // lines keep coming.
  if (!frame_.isActive()) frame_.start(FrameIntervalMs(), this);
  return index;
}

void ListBoxWidget::Clear() {
  frame_.stop();
  model_->Clear();
}

void ListBoxWidget::ShowAllLines() {
  // Rows going in can move the selection (Qt re-announces it); that is no
  // choice of the operator's, so nobody is notified.
  const QSignalBlocker quiet(this);
  model_->ShowAll();
}

int ListBoxWidget::SelectedLine() {
  ShowAllLines();
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void ListBoxWidget::SelectLine(int index) {
  ShowAllLines();
  if (index < 0 || index >= model_->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->setCurrentIndex(model_->index(index), QItemSelectionModel::ClearAndSelect);
}

void ListBoxWidget::ChooseLine(int index) {
  ShowAllLines();
  // The signal block ended with ShowAllLines, so handlers hear this change.
  setCurrentIndex(model_->index(index));
}

void ListBoxWidget::CatchUp() {
  frame_.stop();
  ShowAllLines();
  executeDelayedItemsLayout();
}

void ListBoxWidget::OnSelectionChange(std::function<void()> handler) {
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, handler = std::move(handler)] {
    // Blocking the widget does not silence its selection model, so the flag is tested here.
    if (!signalsBlocked()) handler();
  });
}

void ListBoxWidget::timerEvent(QTimerEvent* event) {
  if (event->timerId() != frame_.timerId()) {
    QListView::timerEvent(event);
    return;
  }
  // The timer repeats until stopped; the next AddLine restarts it.
  frame_.stop();
  ShowAllLines();
}

int ListBoxWidget::FrameIntervalMs() const {
  const QScreen* shownOn = screen();
  const double hz = shownOn && shownOn->refreshRate() > 1 ? shownOn->refreshRate() : DEFAULT_REFRESH_HZ;
  // 60 Hz gives 16.67, rounded to 17 ms; the minimum keeps very high rates from giving 0.
  return std::max(1, static_cast<int>(std::lround(1000 / hz)));
}

}  // namespace platform
