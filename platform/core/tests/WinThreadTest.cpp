/*
 * Exercises the CWinThread life cycle: suspended start, exit code, early end, suspension, and who
 * frees the object. The tests that keep the object start it suspended, clear m_bAutoDelete before
 * ResumeThread and join it before they read results. The routines report through the shared
 * counter or watch an atomic flag passed as their parameter, so tests that use the counter set it
 * to 0 first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/WinThread.h"

namespace {

std::atomic<int> counter{0};

UINT CountOnce(void*) {
  ++counter;
  return 7;
}

UINT EndEarly(void*) {
  AfxEndThread(100);
}

UINT CountAtSuspensionPoints(void* param) {
  auto* stop = static_cast<std::atomic<bool>*>(param);
  while (!*stop) {
    AfxSuspensionPoint();
    ++counter;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

TEST(WinThreadTest, KeptThreadJoinsWithItsExitCode) {
  counter = 0;
  CWinThread* thread = AfxBeginThread(CountOnce, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  // Cleared while the thread is still suspended, so the routine cannot end before the object is
  // marked as kept; the calls below need it alive.
  thread->m_bAutoDelete = FALSE;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(counter, 0) << "a suspended start must not run the routine";
  thread->ResumeThread();
  thread->Join();
  EXPECT_TRUE(thread->HasEnded());
  EXPECT_EQ(thread->ExitCode(), 7u);
  EXPECT_EQ(counter, 1);
  delete thread;
}

TEST(WinThreadTest, EndThreadUnwindsWithTheGivenCode) {
  CWinThread* thread = AfxBeginThread(EndEarly, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  thread->Join();
  EXPECT_EQ(thread->ExitCode(), 100u);
  delete thread;
}

TEST(WinThreadTest, SuspendHoldsTheThreadAtItsNextSuspensionPoint) {
  counter = 0;
  std::atomic<bool> stop{false};
  CWinThread* thread = AfxBeginThread(CountAtSuspensionPoints, &stop, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  while (counter < 3) std::this_thread::yield();
  thread->SuspendThread();
  while (!thread->IsHeld()) std::this_thread::yield();
  // Read only once IsHeld is true: after SuspendThread returns, the thread may still count until
  // it reaches its next suspension point.
  const int held = counter;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(counter, held);
  // The result is the suspend count before the call, 1 after a single SuspendThread.
  EXPECT_EQ(thread->ResumeThread(), 1u);
  while (counter <= held) std::this_thread::yield();
  stop = true;
  thread->Join();
  delete thread;
}

TEST(WinThreadTest, AutoDeletingThreadCleansUpAfterItself) {
  counter = 0;
  ASSERT_NE(AfxBeginThread(CountOnce, nullptr), nullptr);
  while (counter == 0) std::this_thread::yield();
  // Nothing to join; LeakSanitizer checks that the object went away.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}


UINT RunUntilReleased(void* param) {
  auto* release = static_cast<std::atomic<bool>*>(param);
  while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ++counter;
  return 0;
}

// Deleting a thread object whose thread still runs would leave that thread
// writing into freed memory. A debug build stops there, loudly; any other
// build waits for the thread to end instead of letting it go.
TEST(WinThreadDeathTest, DeletingARunningThreadNeverLetsItGo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  counter = 0;
  std::atomic<bool> release{false};
  CWinThread* thread = AfxBeginThread(RunUntilReleased, &release, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  EXPECT_DEBUG_DEATH(delete thread, "still running");
  releaser.join();
#ifdef NDEBUG
  EXPECT_EQ(counter, 1) << "the deletion waited for the thread to end";
#else
  // In a debug build the deletion ran only in the death test's child process, so this process
  // still owns the thread object.
  thread->Join();
  delete thread;
#endif
}

}  // namespace
