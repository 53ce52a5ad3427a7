// SPDX-License-Identifier: MIT
#include "platform/ui/DialogWidget.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include "platform/ui/Dialog.h"
#include "platform/ui/TextCodec.h"

namespace platform {

int ControlIdOf(const QWidget* widget) {
  // Climbing lets the inner widget of a composite control find the id set on its parent. The walk
  // stops at the window, so the result is 0 when nothing below it carries an id.
  for (; widget && !widget->isWindow(); widget = widget->parentWidget()) {
    const QVariant id = widget->property("chronelId");
    if (id.isValid()) return id.toInt();
  }
  return 0;
}

DialogWidget::DialogWidget(CDialog& owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

QMenu* DialogWidget::MakeSystemMenu() {
  auto* menu = new QMenu(this);
  // The Qt menu is built anew from the current items on each call, so changes the dialog has made
  // to its system menu show the next time it opens.
  CMenu* systemMenu = owner_.GetSystemMenu(FALSE);
  for (const CMenu::Item& item : systemMenu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(ToUnicode(item.text));
    const UINT id = item.id;
    // The id is captured by value because the action fires long after this loop's item reference
    // has gone.
    connect(action, &QAction::triggered, this, [this, id] { owner_.SendMessage(WM_SYSCOMMAND, id, 0); });
  }
  return menu;
}

bool DialogWidget::DialogKey(QKeyEvent* event) {
  // Shift and the keypad flag are left out of this test, so Shift+Tab, which Qt reports as
  // Key_Backtab, and the keypad's Enter still work.
  if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (event->key()) {
    case Qt::Key_Tab:
      owner_.MoveFocus(true);
      return true;
    case Qt::Key_Backtab:
      owner_.MoveFocus(false);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      owner_.OnEnterKey();
      return true;
    case Qt::Key_Escape:
      owner_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
      // False here lets an edit or list use the arrow itself.
      return owner_.OnArrowKey(false);
    case Qt::Key_Down:
    case Qt::Key_Right:
      return owner_.OnArrowKey(true);
    default:
      return false;
  }
}

bool DialogWidget::eventFilter(QObject* watched, QEvent* event) {
  // Giving true keeps the key from the watched control; with false the control handles it as
  // usual.
  if (event->type() == QEvent::KeyPress) return DialogKey(static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  if (!DialogKey(event)) QDialog::keyPressEvent(event);
}

bool DialogWidget::focusNextPrevChild(bool next) {
  owner_.MoveFocus(next);
  // True even if the focus found nowhere to go, so Qt takes the move as done.
  return true;
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // EndDialog has already decided, so this close goes through without sending another message.
  if (closing) {
    event->accept();
    return;
  }
  // The close box (or Alt+F4): the dialog decides through WM_SYSCOMMAND/SC_CLOSE and WM_CLOSE.
  event->ignore();
  owner_.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeSystemMenu();
  // popup returns at once, so the menu has to delete itself when it closes; otherwise each right
  // click would leave one more child on the dialog.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void DialogWidget::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The flag is up only during WM_PAINT, which comes after Qt's own painting so that the handler
  // draws on top of the background.
  painting = true;
  owner_.SendMessage(WM_PAINT, 0, 0);
  painting = false;
}

void DialogWidget::changeEvent(QEvent* event) {
  // A minimised window shows no controls, only what WM_PAINT draws (the
  // icon); restored, the controls come back as they were.
  if (event->type() == QEvent::WindowStateChange) {
    const bool minimised = isMinimized();
    for (QWidget* item : items) {
      if (!item) continue;
      // Only controls not already hidden are noted, so one the program hid stays hidden after
      // restoring, and a repeated state change while minimised adds no duplicates.
      if (minimised && !item->isHidden()) {
        hiddenWhileMinimised_.push_back(item);
        item->hide();
      }
    }
    if (!minimised) {
      for (QWidget* item : hiddenWhileMinimised_) item->show();
      hiddenWhileMinimised_.clear();
    }
    update();
  }
  QDialog::changeEvent(event);
}

}  // namespace platform
