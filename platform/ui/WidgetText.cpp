// SPDX-License-Identifier: MIT
#include "platform/ui/WidgetText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace platform {

// Picks the text property that fits a widget's Qt class, so callers need not know which control
// they hold. Reading and writing test the classes in the same order and fall back to the title of
// a top-level window. A null widget or any other child widget reads as empty text and ignores a
// write.
QString WidgetText(const QWidget* widget) {
  if (!widget) return {};
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (widget->isWindow()) return widget->windowTitle();
  return {};
}

void SetWidgetText(QWidget* widget, const QString& text) {
  if (!widget) return;
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // Changes only the edit field; the current index stays where it was.
    combo->setEditText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(text);
  }
}

QString StripMnemonics(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // Skipping the marker keeps the character after it: "&Open" gives "Open" and "&&" gives "&". A
    // lone '&' at the end stays.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

}  // namespace platform
