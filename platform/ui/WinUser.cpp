// SPDX-License-Identifier: MIT
#include "platform/ui/WinUser.h"

#include <cstdint>
#include <cstdlib>

// Does the platform's scaling arithmetic and answers icon size queries.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // Half the divisor is added to round: 5 * 6 / 4 gives (30 + 2) / 4 = 8.
  const std::int64_t magnitude = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}
