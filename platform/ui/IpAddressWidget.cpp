// SPDX-License-Identifier: MIT
#include "platform/ui/IpAddressWidget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace platform {

IpAddressWidget::IpAddressWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground);
  // The Base role fills the gaps and dots with the colour of an edit field, so the four frameless
  // fields look like one control.
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 1, 2, 1);
  layout->setSpacing(0);
  // The pattern limits a field to digits and lets it be empty, but not to 255: 999 can be typed
  // and is brought down later.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) {
      auto* dot = new QLabel(".", this);
      dot->setAlignment(Qt::AlignCenter);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setMaxLength(3);
    field->setValidator(digits);
    field->installEventFilter(this);
    // textEdited fires for the operator's edits but not for setText, so SetFields doesn't move the
    // focus. Typing 1, 9, 2 in the first field moves on to the second, whose text is selected so
    // that the next digit replaces it.
    connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      if (text.size() == 3 && i + 1 < fields_.size()) {
        fields_[i + 1]->setFocus();
        fields_[i + 1]->selectAll();
      }
    });
    // A value above 255 is brought down to 255 when the operator leaves the field.
    connect(field, &QLineEdit::editingFinished, this, [field] {
      if (!field->text().isEmpty() && field->text().toInt() > 255) field->setText("255");
    });
    layout->addWidget(field, 1);
    fields_[i] = field;
  }
  // Focus given to the control as a whole lands in the first field.
  setFocusProxy(fields_[0]);
}

std::array<int, 4> IpAddressWidget::Fields() const {
  std::array<int, 4> values{};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const QString text = fields_[i]->text();
    // An empty field is reported as BLANK rather than 0. The limit is applied here too because a
    // field still being edited may hold 300, which is read as 255.
    values[i] = text.isEmpty() ? BLANK : std::min(text.toInt(), 255);
  }
  return values;
}

void IpAddressWidget::SetFields(const std::array<int, 4>& values) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    // BLANK empties the field, so what Fields returns can be passed back unchanged.
    fields_[i]->setText(values[i] == BLANK ? QString() : QString::number(values[i]));
  }
}

bool IpAddressWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const auto at = std::find(fields_.begin(), fields_.end(), watched);
  if (at == fields_.end()) return false;
  const auto index = static_cast<std::size_t>(at - fields_.begin());
  QLineEdit* field = fields_[index];
  // A dot moves on even from an empty field. In the last field it is not taken here, and the
  // field's validator rejects it.
  if (key->text() == "." && index + 1 < fields_.size()) {
    fields_[index + 1]->setFocus();
    fields_[index + 1]->selectAll();
    return true;
  }
  // At a field's edge the cursor runs on into the neighbouring field: Left
  // or Backspace at the start goes back to the end of the previous one (so a
  // mistyped field can be taken back), Right at the end goes on to the next.
  if (field->hasSelectedText()) return false;
  const bool atStart = field->cursorPosition() == 0;
  const bool atEnd = field->cursorPosition() == field->text().size();
  // In an empty field the cursor is at both edges, so Left and Right both leave it.
  if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Backspace) && atStart && index > 0) {
    QLineEdit* previous = fields_[index - 1];
    previous->setFocus();
    previous->deselect();
    // Backspace only moves here and deletes nothing: coming back to 192 puts the cursor after the
    // 2, and a second press leaves 19.
    previous->setCursorPosition(static_cast<int>(previous->text().size()));
    return true;
  }
  if (key->key() == Qt::Key_Right && atEnd && index + 1 < fields_.size()) {
    QLineEdit* next = fields_[index + 1];
    next->setFocus();
    next->deselect();
    next->setCursorPosition(0);
    return true;
  }
  // Other keys stay with the field, as do Left in the first field and Right in the last.
  return false;
}

}  // namespace platform
