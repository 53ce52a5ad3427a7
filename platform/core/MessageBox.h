// SPDX-License-Identifier: MIT
#pragma once
// Modal message boxes for code that lives below the widget layer (the
// transports). The UI layer installs the real presenter at start-up; until it
// does, a box is written to standard error and answered with its default
// button, so a library used without a GUI never blocks on an invisible box.
// Call it on the GUI thread; a worker reaches the GUI thread through its
// hand-off (platform::HandOff) first.

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CWnd;

namespace platform {

// Shows `text` under `caption` (null: the application name) with the MB_
// button, icon and default-button flags of `type`; gives the answer (IDOK,
// IDYES, IDNO, ...).
using MessageBoxPresenter = int (*)(CWnd* owner, const CString& text, const char* caption, UINT type);

void SetMessageBoxPresenter(MessageBoxPresenter presenter);
int ShowMessageBox(CWnd* owner, const CString& text, const char* caption, UINT type);

}  // namespace platform
