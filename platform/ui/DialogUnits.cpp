// SPDX-License-Identifier: MIT
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include "platform/ui/TextCodec.h"

namespace platform {

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
  QFont font;
  // Qt tries these families in order, so the later ones serve only when the template's own face
  // can't be used.
  font.setFamilies({ToUnicode(CString(dialogTemplate.fontName)), "SimSun", "WenQuanYi Micro Hei"});
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the size is worked out at 96 dots per inch, where 9 points become 9 * 96 / 72
  // = 12 pixels.
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  // The template gives points; the platform turns them into a pixel height at the screen's resolution.
  font.setPixelSize(MulDiv(dialogTemplate.pointSize, dpi, 72));
  return font;
}

DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight) {
  // Dividing by 26 gives twice the average width, so adding 1 before halving rounds to nearest:
  // 338 / 26 = 13 gives 7.
  return {(widthOf52Letters / 26 + 1) / 2, fontHeight};
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  return BaseUnitsFromMetrics(metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                              metrics.height());
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  // Position and size round separately: with a base width of 6, x = 1 and cx = 1 each become 2
  // pixels.
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4), MulDiv(cy, units.y, 8));
}

}  // namespace platform
