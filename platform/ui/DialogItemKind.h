// SPDX-License-Identifier: MIT
#pragma once
// What kind of control a template item makes, from its class name and style.

#include <strings.h>

#include "platform/ui/DialogTemplate.h"

namespace platform {

// Class names compare without regard to case, as window classes do.
inline bool IsClass(const DialogItemTemplate& item, const char* className) {
  return item.className != nullptr && strcasecmp(item.className, className) == 0;
}

inline DWORD ButtonType(DWORD style) { return style & BS_TYPEMASK; }

inline bool IsAutoRadioButton(const DialogItemTemplate& item) {
  return IsClass(item, "BUTTON") && ButtonType(item.style) == BS_AUTORADIOBUTTON;
}

inline bool IsPushButton(const DialogItemTemplate& item) {
  if (IsClass(item, "MfcButton")) return true;
  return IsClass(item, "BUTTON") &&
         (ButtonType(item.style) == BS_PUSHBUTTON || ButtonType(item.style) == BS_DEFPUSHBUTTON);
}

// Any button that can take the focus: push buttons, check boxes, radio buttons.
inline bool IsFocusableButton(const DialogItemTemplate& item) {
  return IsClass(item, "MfcButton") || (IsClass(item, "BUTTON") && ButtonType(item.style) != BS_GROUPBOX);
}

}  // namespace platform
