// SPDX-License-Identifier: MIT
#pragma once
// A dialog template: the window and its controls in template order (which is
// also the tab order), with positions and sizes in dialog units. A dialog
// unit is a quarter of the template font's average character width across
// and an eighth of its height down (see DialogUnits.h).

#include <span>

#include "platform/ui/WinUser.h"

struct DialogItemTemplate {
  const char* className;  // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SysIPAddress32", "MfcButton"
  int id;                 // IDC_STATIC for labels and group boxes
  const char* text;       // GBK bytes; null for none
  short x, y, cx, cy;     // dialog units
  DWORD style;            // WS_ and class styles
  DWORD exStyle = 0;      // WS_EX_ styles
  HICON (*icon)() = nullptr;  // SS_ICON: loads the icon resource shown
};

struct DialogTemplate {
  UINT id;
  const char* caption;   // GBK bytes
  const char* fontName;  // GBK bytes
  int pointSize;
  short x, y, cx, cy;  // dialog units; cx, cy is the client area
  DWORD style;
  DWORD exStyle;
  std::span<const DialogItemTemplate> items;
};
