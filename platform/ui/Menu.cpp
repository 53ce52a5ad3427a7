// SPDX-License-Identifier: MIT
#include "platform/ui/Menu.h"

// Adds the item after the earlier ones and always returns TRUE.
BOOL CMenu::AppendMenu(UINT flags, UINT id, const char* text) {
  items_.push_back({flags, id, CString(text)});
  return TRUE;
}
