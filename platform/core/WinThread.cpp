// SPDX-License-Identifier: MIT
#include "platform/core/WinThread.h"

#include <cassert>
#include <system_error>

namespace {
thread_local CWinThread* currentThread = nullptr;

// Unwinds a worker's stack to its start routine; see AfxEndThread.
struct ThreadExit {
  UINT code;
};
}  // namespace

namespace platform::win {

CWinThread::~CWinThread() {
  if (!thread_.joinable()) return;
  // An auto-deleting thread deletes this object from its own thread as the
  // last thing it does; only that thread may let itself go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  // From anywhere else, a thread still running would go on writing into this
  // object after it is gone. Its owner must join it first; a debug build
  // says so, and any build waits for the thread rather than letting it go.
  assert(HasEnded() && "CWinThread deleted while its thread is still running; Join it first");
  thread_.join();
}

DWORD CWinThread::SuspendThread() {
  std::lock_guard lock(mutex_);
  return suspendCount_++;
}

DWORD CWinThread::ResumeThread() {
  std::lock_guard lock(mutex_);
  const DWORD previous = suspendCount_;
  if (suspendCount_ > 0 && --suspendCount_ == 0) resumed_.notify_all();
  return previous;
}

void CWinThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CWinThread::HasEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

UINT CWinThread::ExitCode() const {
  std::lock_guard lock(mutex_);
  return exitCode_;
}

void CWinThread::WaitWhileSuspended() {
  std::unique_lock lock(mutex_);
  held_ = suspendCount_ != 0;
  resumed_.wait(lock, [this] { return suspendCount_ == 0; });
  held_ = false;
}

bool CWinThread::IsHeld() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void CWinThread::Run(AFX_THREADPROC proc, void* param) {
  currentThread = this;
  WaitWhileSuspended();
  UINT code = 0;
  try {
    code = proc(param);
  } catch (const ThreadExit& exit) {
    code = exit.code;
  }
  bool autoDelete = false;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    exitCode_ = code;
    autoDelete = m_bAutoDelete != FALSE;
  }
  currentThread = nullptr;
  if (autoDelete) delete this;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int /*priority*/, UINT /*stackSize*/,
                           DWORD createFlags, void* /*security*/) {
  auto* thread = new CWinThread();
  if (createFlags & CREATE_SUSPENDED) thread->suspendCount_ = 1;
  try {
    // The std::thread is stored before Run can look at it: Run starts by
    // taking the mutex, which the constructor below does not hold, but Run
    // never touches thread_ except through the destructor after ending.
    std::lock_guard lock(thread->mutex_);
    thread->thread_ = std::thread(&CWinThread::Run, thread, proc, param);
  } catch (const std::system_error&) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void AfxEndThread(UINT exitCode) { throw ThreadExit{exitCode}; }

void AfxSuspensionPoint() {
  if (currentThread) currentThread->WaitWhileSuspended();
}

}  // namespace platform::win
