// SPDX-License-Identifier: MIT
#pragma once
// Message boxes on the screen: the Qt presenter behind
// platform::ShowMessageBox (platform/core/MessageBox.h) and CDialog::MessageBox,
// and the test hook that answers boxes instead of showing them.
//
// A box is modal and runs a nested event loop; window messages sent by
// workers keep being handled while it is open. Its caption is the caller's,
// or the application name when the caller gives none.

#include <functional>
#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

class CWnd;

namespace platform {

struct MessageBoxCall {
  CWnd* owner;
  CString text;     // GBK bytes, as the caller gave them
  CString caption;  // the caption shown (the application name when the caller gave none)
  UINT type;        // the MB_ button, icon and default-button flags
};

// Installs the Qt message box as the presenter of platform::ShowMessageBox.
// The application does it at start; tests do it in their set-up.
void InstallMessageBoxPresenter();

// Shows a box through the installed presenter, with the caption resolved.
int ShowModalMessageBox(CWnd* owner, const CString& text, const char* caption, UINT type);

// While a hook is set, boxes are not shown: the hook gets each one and gives
// the answer (IDOK, IDYES, ...).
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// A test helper: while it lives, it answers every box and records it.
// Answers are taken in order; when they run out, a box gets its default button.
class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(std::vector<int> answers = {});
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  // Runs while a box is "open", before its answer is given (e.g. to feed data meanwhile).
  std::function<void(const MessageBoxCall&)> whileOpen;
  const std::vector<MessageBoxCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<int> answers_;
  std::vector<MessageBoxCall> calls_;
};

// The button a box answers with when the operator just confirms it.
int DefaultMessageBoxAnswer(UINT type);

}  // namespace platform
