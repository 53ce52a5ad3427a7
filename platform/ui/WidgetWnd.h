// SPDX-License-Identifier: MIT
#pragma once
// CWidgetWnd: a CWnd that stands for a widget (a dialog or one of its
// controls). Control objects are bound to their widgets by the dialog's data
// exchange (DDX_Control); before that, and after the dialog's widgets are
// gone, every operation does nothing and reads give empty results.

#include <QPointer>

#include "platform/core/CString.h"
#include "platform/core/Wnd.h"
#include "platform/ui/WinUser.h"

class QWidget;

class CWidgetWnd : public CWnd {
 public:
  CWidgetWnd() = default;
  ~CWidgetWnd() override;

  BOOL EnableWindow(BOOL enable = TRUE);  // gives TRUE when the window was disabled before
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  void SetWindowText(const char* text);
  void GetWindowText(CString& text) const;
  CString GetWindowText() const;
  void SetFocus();
  int GetDlgCtrlID() const { return controlId_; }

  // The widget this object stands for (null while unbound).
  QWidget* Widget() const;
  bool IsBound() const { return !widget_.isNull(); }

  // Binds this object to a widget created from a template item. Used by DDX_Control.
  virtual void Attach(QWidget* widget, int controlId);

 protected:
  QPointer<QWidget> widget_;
  int controlId_ = 0;
};
