// SPDX-License-Identifier: MIT
#include "platform/core/Wnd.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace platform {

// A window and its references share one Life record, whose pointer is set at construction and
// cleared at destruction. References keep the record alive, not the window, so Get can still
// answer null after the window has gone.
struct WindowRef::Life {
  std::atomic<CWnd*> window;
};

CWnd* WindowRef::Get() const { return life_ ? life_->window.load() : nullptr; }

}  // namespace platform

CWnd::CWnd() : life_(std::make_shared<platform::WindowRef::Life>()) {
  life_->window = this;
  const QCoreApplication* app = QCoreApplication::instance();
  guiThread_ = app ? app->thread() : QThread::currentThread();
}

CWnd::~CWnd() { MarkUnreachable(); }

void CWnd::MarkUnreachable() { life_->window = nullptr; }

bool CWnd::IsOwnThread() const { return QThread::currentThread() == guiThread_; }

platform::WindowRef CWnd::Ref() const {
  platform::WindowRef ref;
  ref.life_ = life_;
  return ref;
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Returns before the virtual call, so a 0 may also mean that no handler ran.
  if (!IsOwnThread()) return 0;
  return WindowProc(message, wParam, lParam);
}
