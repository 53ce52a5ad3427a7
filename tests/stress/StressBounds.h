// SPDX-License-Identifier: MIT
#pragma once
// What the flood and lifecycle suites share: the count of open descriptors
// (nothing may be left open after a close), the scale of a run, smaller
// under the sanitizers, whose threads, locks and allocations cost several
// times more on the two cores the test command shares, and dialogs whose
// windows are not painted.

#include <dirent.h>

#include <QWidget>

#include "dialog/ChronelDlg.h"

namespace stress_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif
#else
constexpr bool UNDER_SANITIZER = false;
#endif

// `normal` in a plain build, `sanitized` under a sanitizer.
constexpr int Scaled(int normal, int sanitized) { return UNDER_SANITIZER ? sanitized : normal; }

// The descriptors open in this process now (the directory's own is not counted).
inline int OpenDescriptorCount() {
  DIR* directory = opendir("/proc/self/fd");
  if (!directory) return -1;
  int count = 0;
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(directory);
  return count - 1;
}

// The dialogs here are driven through their controls and the hand-off, so
// their windows need not be painted. Painting a window of the dialog's size
// makes Qt convert its image on pooled threads that Qt synchronises
// internally, out of ThreadSanitizer's sight, and it reports races there.
inline void HideWindow(CChronelDlg& dialog) { dialog.Widget()->hide(); }

}  // namespace stress_test
