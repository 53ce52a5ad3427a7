// SPDX-License-Identifier: MIT
#pragma once
// The template style of a control, kept on its widget so that the control
// classes can honour it (sorted lists, notifications, tab stops).

#include <QWidget>

#include "platform/ui/WinUser.h"

namespace platform {

inline void SetStyle(QWidget* widget, DWORD style) { widget->setProperty("chronelStyle", style); }
inline DWORD Style(const QWidget* widget) { return widget->property("chronelStyle").toUInt(); }
inline bool HasStyle(const QWidget* widget, DWORD bits) { return (Style(widget) & bits) == bits; }

}  // namespace platform
