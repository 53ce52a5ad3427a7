// SPDX-License-Identifier: MIT
#pragma once
// CWnd: a message target that lives on the GUI thread.
//
// Workers (the UDP receive thread, the serial monitoring thread) reach a
// window only with SendMessage, which runs the window's handler on the GUI
// thread and waits for it. The hand-off goes through one std::mutex and a
// condition variable rather than a blocking Qt connection, for two reasons:
// ThreadSanitizer understands std::mutex but not the futexes inside the
// uninstrumented Qt libraries, and a waiting call can be released when the
// window goes away or when the worker's transport closes (SendChannel).

#include <deque>
#include <memory>
#include <set>

#include "platform/core/Export.h"
#include "platform/core/WinIntegers.h"

class QObject;
class QThread;
class CWnd;

namespace platform {
struct PendingSend;
class SendReceiver;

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

// The sends of one worker, as a group that its owner can release at once.
// Closed, the channel releases every waiting send as "not handled" (result 0)
// and refuses new ones until it is opened again. Close it before the worker's
// owner goes away; a send that is already running its handler finishes.
class SendChannel {
 public:
  SendChannel() = default;
  ~SendChannel();
  SendChannel(const SendChannel&) = delete;
  SendChannel& operator=(const SendChannel&) = delete;

  void Open();
  void Close();
  bool IsOpen() const;

 private:
  friend class ::CWnd;
  bool open_ = true;
  std::set<PendingSend*> pending_;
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

  // Runs this window's handler for the message and gives its result. On the
  // GUI thread the handler runs at once; from another thread the call is
  // handed to the GUI thread and the caller waits until the handler has run.
  // A call that could not be delivered gives 0.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // As SendMessage, but the wait is also released when `channel` closes.
  // `handled` (optional) says whether the handler ran.
  LRESULT SendMessageVia(platform::SendChannel& channel, UINT message, WPARAM wParam, LPARAM lParam,
                         bool* handled = nullptr);

  // Whether the calling thread is the GUI thread that serves this window.
  bool IsOwnThread() const;

  // A reference that tells whether this window still exists.
  platform::WindowRef Ref() const;

  // How many sends from workers wait for this window's handler to start.
  std::size_t PendingSendCount() const;

 protected:
  // The window's message handling. The default handles nothing and gives 0.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Releases every send waiting for this window and refuses later ones, and
  // from then on its references give null. Derived windows call it first
  // thing in their destructor so that no handler runs on a half-destroyed
  // object; ~CWnd calls it too.
  void ReleasePendingSends();

 private:
  LRESULT SendFromWorker(platform::SendChannel* channel, UINT message, WPARAM wParam, LPARAM lParam,
                         bool* handled);
  // Runs the oldest queued call on the GUI thread (one per posted event).
  void DeliverNext();
  friend class platform::SendReceiver;

  QObject* receiver_ = nullptr;  // lives on the GUI thread; posted events die with it
  // The thread receiver_ lives in, kept apart so that a worker can tell
  // whether it is on that thread without touching the Qt object, which the
  // window's destruction deletes.
  QThread* guiThread_ = nullptr;
  std::shared_ptr<platform::WindowRef::Life> life_;
  bool accepting_ = true;        // guarded by the send mutex
  std::set<std::shared_ptr<platform::PendingSend>> pending_;       // waiting, for release
  std::deque<std::shared_ptr<platform::PendingSend>> delivery_;    // posted, in order; guarded by the send mutex
};
