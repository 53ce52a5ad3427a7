// SPDX-License-Identifier: MIT
// Dialog units to pixels, with the platform's rounding.
#include <gtest/gtest.h>

#include <QRect>

#include "platform/ui/DialogUnits.h"

namespace {

TEST(DialogUnits, FollowThePlatformsArithmetic) {
  struct Case {
    int a, b, c, expected;
  };
  const Case mulDiv[] = {
      {242, 7, 4, 424},  // 423.5 rounds up
      {5, 6, 4, 8},      // 7.5 rounds up
      {-5, 6, 4, -8},    // half away from zero
      {3, 1, 4, 1},      // 0.75
      {1, 1, 4, 0},      // 0.25
      {7, 7, 0, -1},     // no divisor
  };
  for (const Case& c : mulDiv) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;

  // 52 letters 312 px wide: 312/26 = 12, (12+1)/2 = 6.
  const platform::DialogBaseUnits units = platform::BaseUnitsFromMetrics(312, 14);
  EXPECT_EQ(units.x, 6);
  EXPECT_EQ(units.y, 14);
  EXPECT_EQ(platform::DialogUnitsToPixels(units, 35, 256, 50, 14), QRect(53, 448, 75, 25));
}

}  // namespace
