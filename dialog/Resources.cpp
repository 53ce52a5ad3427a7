// SPDX-License-Identifier: MIT
#include "dialog/Resource.h"

#include "dialog/IconArt.h"
#include "platform/ui/Icon.h"

CString LoadStringResource(UINT id) {
  switch (id) {
    case IDS_ABOUTBOX:
      return "About Chronel(&A)...";
    default:
      return CString();
  }
}

HICON LoadIconResource(UINT id) {
  if (id != IDR_MAINFRAME) return nullptr;
  // Loaded once and shared, as the platform shares a loaded icon resource.
  static const HICON icon = platform::CreateIconFromImages({DrawChronelIcon(32), DrawChronelIcon(16)});
  return icon;
}
