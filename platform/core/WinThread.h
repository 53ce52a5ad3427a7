// SPDX-License-Identifier: MIT
#pragma once
// Worker threads under the names the transports use.
//
// AfxBeginThread starts a thread that runs `proc(param)`. The CWinThread
// object it returns deletes itself when the thread ends, unless its owner
// clears m_bAutoDelete (start the thread with CREATE_SUSPENDED to do so
// safely); an owner that keeps the object can Join() it and then delete it.
// Deleting the object of a thread that still runs is a fault (a debug build
// stops on it); the deletion then waits for the thread to end, since a
// thread let go would write into the freed object.
//
// Suspension is cooperative: POSIX has no safe way to freeze another thread
// wherever it stands, so SuspendThread takes effect when the thread next
// reaches a suspension point (AfxSuspensionPoint(), which the serial
// monitoring loop calls before each wait). A thread started with
// CREATE_SUSPENDED waits before running proc until it is resumed.
// AfxEndThread ends the calling worker at once, unwinding its stack.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/WinTypes.h"

namespace platform::win {

using AFX_THREADPROC = UINT (*)(void*);

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;

class CWinThread {
 public:
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  BOOL m_bAutoDelete = TRUE;

  // Both give the previous suspend count.
  DWORD SuspendThread();
  DWORD ResumeThread();

  // Waits until the thread has ended. Only for an object with m_bAutoDelete
  // cleared; never call it on the thread itself.
  void Join();
  bool HasEnded() const;
  UINT ExitCode() const;
  // Whether the thread is standing at a suspension point, held by SuspendThread.
  bool IsHeld() const;

 private:
  friend CWinThread* AfxBeginThread(AFX_THREADPROC, void*, int, UINT, DWORD, void*);
  friend void AfxSuspensionPoint();
  CWinThread() = default;
  void Run(AFX_THREADPROC proc, void* param);
  void WaitWhileSuspended();

  mutable std::mutex mutex_;
  std::condition_variable resumed_;
  DWORD suspendCount_ = 0;
  bool held_ = false;
  bool ended_ = false;
  UINT exitCode_ = 0;
  std::thread thread_;
};

// Starts a worker thread; gives null when none could be started.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* security = nullptr);

// Ends the calling worker thread with the given exit code.
[[noreturn]] void AfxEndThread(UINT exitCode);

// Where a worker may be held by SuspendThread.
void AfxSuspensionPoint();

}  // namespace platform::win
