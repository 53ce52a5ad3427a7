// SPDX-License-Identifier: MIT
#pragma once
// Dialog units to pixels, as the platform converts them: the base units are
// the template font's average character width (the width of the 52 letters
// A-Z a-z over 26, halved with rounding) and its height; x pixels are
// MulDiv(x, baseX, 4) and y pixels MulDiv(y, baseY, 8).

#include <QFont>
#include <QRect>

#include "platform/ui/DialogTemplate.h"

namespace platform {

struct DialogBaseUnits {
  int x;
  int y;
};

// The template's font: its face, falling back to a CJK face that has the
// glyphs of the program's Chinese texts, at its point size on this screen.
QFont TemplateFont(const DialogTemplate& dialogTemplate);
DialogBaseUnits BaseUnitsOf(const QFont& font);
// Both from the platform's rule, given the average width of the 52 letters and the font height.
DialogBaseUnits BaseUnitsFromMetrics(int widthOf52Letters, int fontHeight);
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

}  // namespace platform
