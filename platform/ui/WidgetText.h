// SPDX-License-Identifier: MIT
#pragma once
// Reading and writing the text of whatever widget a CWidgetWnd stands for.

#include <QString>

class QWidget;

namespace platform {

QString WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const QString& text);
// A label's text as the platform shows it without SS_NOPREFIX: "&&" is an
// ampersand, a single '&' only marks the next letter.
QString StripMnemonics(const QString& text);

}  // namespace platform
