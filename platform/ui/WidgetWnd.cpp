// SPDX-License-Identifier: MIT
#include "platform/ui/WidgetWnd.h"

#include <QWidget>

#include "platform/ui/TextCodec.h"
#include "platform/ui/WidgetText.h"

// Forwards window calls to a widget that this object refers to but does not own. The QPointer
// turns null when Qt destroys the widget, so each call checks it or passes the null on to the text
// helpers. Text is converted between CString and QString on the way.
CWidgetWnd::~CWidgetWnd() = default;

QWidget* CWidgetWnd::Widget() const { return widget_.data(); }

void CWidgetWnd::Attach(QWidget* widget, int controlId) {
  widget_ = widget;
  controlId_ = controlId;
}

BOOL CWidgetWnd::EnableWindow(BOOL enable) {
  if (!widget_) return FALSE;
  // Read before the change, because the result reports the previous state.
  const BOOL wasDisabled = widget_->isEnabled() ? FALSE : TRUE;
  widget_->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWidgetWnd::IsWindowEnabled() const { return widget_ && widget_->isEnabled() ? TRUE : FALSE; }

BOOL CWidgetWnd::IsWindowVisible() const { return widget_ && widget_->isVisible() ? TRUE : FALSE; }

void CWidgetWnd::SetWindowText(const char* text) {
  platform::SetWidgetText(widget_.data(), platform::ToUnicode(CString(text)));
}

void CWidgetWnd::GetWindowText(CString& text) const {
  text = platform::FromUnicode(platform::WidgetText(widget_.data()));
}

CString CWidgetWnd::GetWindowText() const {
  CString text;
  GetWindowText(text);
  return text;
}

void CWidgetWnd::SetFocus() {
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}
