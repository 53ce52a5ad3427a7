// SPDX-License-Identifier: MIT
#pragma once
// The Qt window behind a CDialog. It turns Qt's events into the dialog's
// messages: clicks and selection changes into WM_COMMAND, painting into
// WM_PAINT, the close box into WM_SYSCOMMAND/SC_CLOSE, a right click into the
// system menu, and the keys the dialog handles (Tab, Enter, Escape, the
// arrows on buttons) into focus moves and commands.

#include <QDialog>
#include <vector>

#include "platform/ui/DialogTemplate.h"

class CDialog;
class QMenu;

namespace platform {

class DialogWidget : public QDialog {
 public:
  DialogWidget(CDialog& owner, QWidget* parent);

  // The controls in template order; null for an item that could not be made.
  std::vector<QWidget*> items;
  // Set while the window paints, so a paint context can draw.
  bool painting = false;
  // Set by EndDialog so that the close that follows is not a new WM_CLOSE.
  bool closing = false;

  // The system menu as a Qt menu: choosing an item sends WM_SYSCOMMAND.
  QMenu* MakeSystemMenu();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Handles Tab, Enter, Escape and the arrows on buttons; gives true when the key was used.
  bool DialogKey(QKeyEvent* event);
  CDialog& owner_;
  std::vector<QWidget*> hiddenWhileMinimised_;
};

// Control id stored on each control widget; walks up from a child widget.
int ControlIdOf(const QWidget* widget);

}  // namespace platform
