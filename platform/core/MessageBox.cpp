// SPDX-License-Identifier: MIT
#include "platform/core/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

// Sends each box through one atomically replaceable presenter, initially a stderr writer that
// answers at once with the button DefaultButton picks from the flags.
int DefaultButton(UINT type) {
  const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
  // Icon bits play no part: 0x124 masks to 0x4 and 0x100, giving IDNO.
  const bool second = (type & MB_DEFMASK) == MB_DEFBUTTON2;
  if (yesNo) return second ? IDNO : IDYES;
  if ((type & MB_TYPEMASK) == MB_OKCANCEL) return second ? IDCANCEL : IDOK;
  return IDOK;
}

int WriteToStandardError(CWnd*, const CString& text, const char* caption, UINT type) {
  std::fprintf(stderr, "[%s] %s\n", caption ? caption : "message", static_cast<const char*>(text));
  return DefaultButton(type);
}

std::atomic<MessageBoxPresenter> presenter{&WriteToStandardError};

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter next) {
  // Null puts the stderr writer back, so ShowMessageBox can call the stored pointer unchecked.
  presenter.store(next ? next : &WriteToStandardError);
}

int ShowMessageBox(CWnd* owner, const CString& text, const char* caption, UINT type) {
  return presenter.load()(owner, text, caption, type);
}

}  // namespace platform
