// SPDX-License-Identifier: MIT
// The keyboard in a dialog, as users of such dialogs expect it:
//   Tab, Shift+Tab  visit the enabled WS_TABSTOP controls in template order;
//                   a group of automatic radio buttons is one stop, entered
//                   at its checked button, or at its first when none is;
//   arrow keys      move within a radio group and check the button reached,
//                   as a click would; on any other button they do nothing
//                   (edits, lists, combo boxes and address fields use them);
//   Enter           clicks the focused push button, else the default push
//                   button, else issues IDOK.
// A group runs from an item with WS_GROUP up to the next such item.
#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include "platform/ui/Dialog.h"
#include "platform/ui/DialogItemKind.h"
#include "platform/ui/DialogWidget.h"

using platform::IsAutoRadioButton;

std::pair<std::size_t, std::size_t> CDialog::GroupOf(std::size_t index) const {
  std::size_t first = index;
  while (first > 0 && !(template_.items[first].style & WS_GROUP)) --first;
  std::size_t last = index + 1;
  while (last < template_.items.size() && !(template_.items[last].style & WS_GROUP)) ++last;
  return {first, last};
}

void CDialog::OnRadioClicked(std::size_t index) {
  // An automatic radio button checks itself and unchecks the other automatic
  // radio buttons of its group.
  const auto [first, last] = GroupOf(index);
  for (std::size_t i = first; i < last; ++i) {
    auto* radio = qobject_cast<QRadioButton*>(dialog_->items[i]);
    if (radio && IsAutoRadioButton(template_.items[i])) radio->setChecked(i == index);
  }
}

bool CDialog::CanTakeFocus(std::size_t index) const {
  const QWidget* widget = dialog_->items[index];
  return widget && widget->isEnabled() && !widget->isHidden();
}

bool CDialog::IsTabStop(std::size_t index) const {
  if (IsAutoRadioButton(template_.items[index])) return RadioGroupEntry(index) == index;
  return (template_.items[index].style & WS_TABSTOP) && CanTakeFocus(index);
}

std::size_t CDialog::RadioGroupEntry(std::size_t index) const {
  const auto [first, last] = GroupOf(index);
  std::size_t entry = NO_ITEM;
  for (std::size_t i = first; i < last; ++i) {
    if (!IsAutoRadioButton(template_.items[i]) || !CanTakeFocus(i)) continue;
    if (static_cast<const QAbstractButton*>(dialog_->items[i])->isChecked()) return i;
    if (entry == NO_ITEM) entry = i;
  }
  return entry;
}

bool CDialog::IsPushButton(std::size_t index) const { return platform::IsPushButton(template_.items[index]); }

std::size_t CDialog::FocusedItem() const {
  const QWidget* focus = dialog_ ? dialog_->focusWidget() : nullptr;
  if (!focus) return NO_ITEM;
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    const QWidget* item = dialog_->items[i];
    if (item && (item == focus || item->isAncestorOf(focus))) return i;
  }
  return NO_ITEM;
}

std::vector<int> CDialog::TabOrder() const {
  std::vector<int> ids;
  if (!dialog_) return ids;
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    if (IsTabStop(i)) ids.push_back(template_.items[i].id);
  }
  return ids;
}

void CDialog::SetInitialFocus() {
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    if (IsTabStop(i)) {
      dialog_->items[i]->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void CDialog::MoveFocus(bool next) {
  const std::size_t count = template_.items.size();
  if (!dialog_ || count == 0) return;
  // Start from the control that has the focus, or before the first one.
  const std::size_t focused = FocusedItem();
  const std::size_t at = focused != NO_ITEM ? focused : (next ? count - 1 : 0);
  // Tab leaves a radio group as a whole.
  const bool inRadioGroup = focused != NO_ITEM && IsAutoRadioButton(template_.items[focused]);
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t i = next ? (at + step) % count : (at + count - step) % count;
    if (inRadioGroup && IsAutoRadioButton(template_.items[i]) && GroupOf(i) == GroupOf(focused)) continue;
    if (IsTabStop(i)) {
      dialog_->items[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      if (auto* edit = qobject_cast<QLineEdit*>(dialog_->items[i])) edit->selectAll();
      return;
    }
  }
}

bool CDialog::OnArrowKey(bool forward) {
  const std::size_t at = FocusedItem();
  if (at == NO_ITEM) return false;
  if (!IsAutoRadioButton(template_.items[at])) {
    // Other buttons keep the focus; other controls use the arrows themselves.
    return platform::IsFocusableButton(template_.items[at]);
  }
  const auto [first, last] = GroupOf(at);
  const std::size_t size = last - first;
  for (std::size_t step = 1; step <= size; ++step) {
    const std::size_t i = first + (at - first + (forward ? step : size - step)) % size;
    if (!IsAutoRadioButton(template_.items[i]) || !CanTakeFocus(i)) continue;
    dialog_->items[i]->setFocus(Qt::OtherFocusReason);
    static_cast<QAbstractButton*>(dialog_->items[i])->click();  // checks it and notifies, as a click
    break;
  }
  return true;
}

void CDialog::OnEnterKey() {
  if (!dialog_) return;
  // The push button with the focus, else the default push button, else IDOK.
  const QWidget* focus = dialog_->focusWidget();
  int command = IDOK;
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    if (IsPushButton(i) && dialog_->items[i] == focus) {
      ClickButton(template_.items[i].id);
      return;
    }
  }
  for (std::size_t i = 0; i < template_.items.size(); ++i) {
    if (platform::IsClass(template_.items[i], "BUTTON") &&
        platform::ButtonType(template_.items[i].style) == BS_DEFPUSHBUTTON) {
      if (!dialog_->items[i] || !dialog_->items[i]->isEnabled()) return;
      command = template_.items[i].id;
      break;
    }
  }
  SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), BN_CLICKED), 0);
}
