// SPDX-License-Identifier: MIT
#pragma once
// CMenu: a list of menu items. The dialog's system menu is one; the desktop
// owns the title bar's own menu, so the dialog shows this one as its context
// menu, and choosing an item sends WM_SYSCOMMAND with the item's id.

#include <vector>

#include "platform/core/CString.h"
#include "platform/ui/WinUser.h"

class CMenu {
 public:
  struct Item {
    UINT flags;  // MF_STRING or MF_SEPARATOR
    UINT id;
    CString text;  // GBK bytes; '&' marks the mnemonic
  };

  BOOL AppendMenu(UINT flags, UINT id = 0, const char* text = nullptr);
  const std::vector<Item>& Items() const { return items_; }
  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<Item> items_;
};
