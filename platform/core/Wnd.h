// SPDX-License-Identifier: MIT
#pragma once
// CWnd: a message target that lives on the GUI thread.
//
// A window's handlers run on the GUI thread only. Workers (the UDP receive
// thread, the serial monitoring thread) never call a window themselves: they
// hand their notifications to the owner's thread through platform::HandOff,
// which delivers them there one at a time and in order, and names the owner
// with a WindowRef so that a window that has gone gets nothing.

#include <memory>

#include "platform/core/Export.h"
#include "platform/core/WinIntegers.h"

class QThread;
class CWnd;

namespace platform {
// Names a window without keeping it alive: Get gives the window while it
// exists and null from the start of its destruction on. For objects that
// keep a window's address beyond their control of its life (a transport's
// owner window). Ask on the window's own thread.
class WindowRef {
 public:
  WindowRef() = default;
  CWnd* Get() const;

 private:
  friend class ::CWnd;
  struct Life;
  std::shared_ptr<const Life> life_;
};
}  // namespace platform

class CHRONEL_PLATFORM_API CWnd {
 public:
  // The types of a window message, named as inside every window class, so a
  // derived window declares its handlers with them unqualified.
  using UINT = platform::win::UINT;
  using WPARAM = platform::win::WPARAM;
  using LPARAM = platform::win::LPARAM;
  using LRESULT = platform::win::LRESULT;

  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Runs this window's handler for the message on the GUI thread and gives
  // its result. Called from another thread it runs nothing and gives 0: a
  // worker reaches a window through platform::HandOff instead.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Whether the calling thread is the GUI thread that serves this window.
  bool IsOwnThread() const;

  // A reference that tells whether this window still exists.
  platform::WindowRef Ref() const;

 protected:
  // The window's message handling. The default handles nothing and gives 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // From here on this window's references give null, so a transport's
  // hand-off no longer reaches it. Derived windows call it first thing in
  // their destructor so that no notification reaches a half-destroyed
  // object; ~CWnd calls it too.
  void MarkUnreachable();

 private:
  // The GUI thread at construction (the application's thread when there is
  // one), the only thread on which handlers run.
  QThread* guiThread_ = nullptr;
  std::shared_ptr<platform::WindowRef::Life> life_;
};
