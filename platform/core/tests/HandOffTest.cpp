// SPDX-License-Identifier: MIT
#include "platform/core/HandOff.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/EventLoop.h"

namespace {

using namespace std::chrono_literals;
using platform::HandOff;
using testing_support::PumpUntil;

// An owner's thread that keeps watching for the next call far longer than
// any worker needs to make it: an activation then ends only at its cap, or
// where the worker stops or the hand-off closes.
HandOff::Pacing WatchingLong(int mostCallsPerActivation) {
  HandOff::Pacing pacing;
  pacing.ownerWatch = 1s;
  pacing.mostCallsPerActivation = mostCallsPerActivation;
  pacing.longestActivation = 3600s;
  return pacing;
}

// A worker thread that calls `calls` times in a row, as a receive thread
// streaming bytes or datagrams does, and stops at the first refused call.
class StreamingWorker {
 public:
  StreamingWorker(HandOff& handOff, int calls)
      : thread_([this, &handOff, calls] {
          for (int call = 0; call < calls; ++call) {
            if (!handOff.Call(static_cast<WPARAM>(call), 0)) {
              refused = true;
              break;
            }
            ++returned;
          }
          ended = true;
        }) {}
  ~StreamingWorker() { thread_.join(); }
  StreamingWorker(const StreamingWorker&) = delete;
  StreamingWorker& operator=(const StreamingWorker&) = delete;

  std::atomic<int> returned{0};
  std::atomic<bool> refused{false};
  std::atomic<bool> ended{false};

 private:
  std::thread thread_;
};

// Whatever an activation serves, every call runs on the owner's thread, in
// the order made, while its worker waits: the worker has seen exactly the
// calls before it return.
TEST(HandOffTest, StreamIsDeliveredInOrderAndOneCallAtATime) {
  struct Case {
    const char* name;
    HandOff::Pacing pacing;
  };
  const std::vector<Case> cases = {
      {"default pacing", HandOff::Pacing{}},
      {"one call per activation", WatchingLong(1)},
      {"many calls per activation", WatchingLong(50)},
      {"no watching", HandOff::Pacing{0us, 0us, 64, 2000us}},
  };
  constexpr int CALLS = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::thread::id ownerThread = std::this_thread::get_id();
    std::vector<WPARAM> delivered;
    bool allOnOwnerThread = true;
    bool allWhileWorkerWaited = true;
    StreamingWorker* worker = nullptr;
    HandOff handOff(
        [&](WPARAM call, LPARAM) {
          allOnOwnerThread = allOnOwnerThread && std::this_thread::get_id() == ownerThread;
          allWhileWorkerWaited = allWhileWorkerWaited && worker->returned == static_cast<int>(call);
          delivered.push_back(call);
        },
        c.pacing);
    ASSERT_TRUE(handOff.IsValid());
    StreamingWorker streaming(handOff, CALLS);
    worker = &streaming;
    ASSERT_TRUE(PumpUntil([&] { return streaming.ended.load(); }, 60s));
    EXPECT_FALSE(streaming.refused);
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(CALLS));
    for (int call = 0; call < CALLS; ++call) ASSERT_EQ(delivered[call], static_cast<WPARAM>(call));
    EXPECT_TRUE(allOnOwnerThread);
    EXPECT_TRUE(allWhileWorkerWaited);
  }
}

// A steady stream must not hold the event loop: a timer started inside a
// handler fires after at most about one activation's worth of calls, long
// before the stream ends. Without the cap the owner's thread would serve
// the whole stream first.
TEST(HandOffTest, ActivationCapLetsTheEventLoopRunDuringAStream) {
  constexpr int CAP = 16;
  constexpr int CALLS = 1000;
  int delivered = 0;
  int deliveredWhenTimerFired = -1;
  HandOff handOff(
      [&](WPARAM, LPARAM) {
        if (++delivered == 1) QTimer::singleShot(0, [&] { deliveredWhenTimerFired = delivered; });
      },
      WatchingLong(CAP));
  StreamingWorker streaming(handOff, CALLS);
  ASSERT_TRUE(PumpUntil([&] { return streaming.ended.load(); }, 60s));
  EXPECT_EQ(delivered, CALLS);
  ASSERT_GE(deliveredWhenTimerFired, 1);
  // The activation that started the timer ends at the cap; the event loop
  // may serve one more activation before the timer.
  EXPECT_LE(deliveredWhenTimerFired, 2 * CAP);
}

// A close made by a handler in the middle of an activation ends it: the
// worker's call returns false, and nothing more is delivered.
TEST(HandOffTest, CloseInsideAHandlerEndsTheStream) {
  constexpr int CLOSE_AT = 5;
  int delivered = 0;
  HandOff* self = nullptr;
  HandOff handOff(
      [&](WPARAM, LPARAM) {
        if (++delivered == CLOSE_AT) self->Close();
      },
      WatchingLong(1000));
  self = &handOff;
  StreamingWorker streaming(handOff, 100);
  ASSERT_TRUE(PumpUntil([&] { return streaming.ended.load(); }, 60s));
  EXPECT_TRUE(streaming.refused);
  EXPECT_EQ(streaming.returned, CLOSE_AT - 1);
  testing_support::PumpFor(20ms);
  EXPECT_EQ(delivered, CLOSE_AT);
  EXPECT_FALSE(handOff.Call(0, 0));
}

// A handler that runs a nested event loop (a modal box does) lets another
// hand-off's stream through meanwhile; both streams still arrive whole and
// in order.
TEST(HandOffTest, NestedLoopInsideAHandlerServesAnotherStream) {
  constexpr int CALLS = 300;
  std::vector<WPARAM> first;
  std::vector<WPARAM> second;
  int secondDuringNestedLoop = 0;
  bool inNestedLoop = false;
  HandOff secondHandOff(
      [&](WPARAM call, LPARAM) {
        second.push_back(call);
        if (inNestedLoop) ++secondDuringNestedLoop;
      },
      WatchingLong(8));
  std::unique_ptr<StreamingWorker> secondWorker;
  HandOff firstHandOff(
      [&](WPARAM call, LPARAM) {
        first.push_back(call);
        if (call != 3) return;
        // The box: its loop runs until the other stream has ended.
        inNestedLoop = true;
        secondWorker = std::make_unique<StreamingWorker>(secondHandOff, CALLS);
        QEventLoop box;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
          if (secondWorker->ended) box.quit();
        });
        poll.start(1ms);
        box.exec();
        inNestedLoop = false;
      },
      WatchingLong(64));
  StreamingWorker firstWorker(firstHandOff, CALLS);
  ASSERT_TRUE(PumpUntil([&] { return firstWorker.ended && secondWorker && secondWorker->ended; }, 60s));
  ASSERT_EQ(first.size(), static_cast<std::size_t>(CALLS));
  ASSERT_EQ(second.size(), static_cast<std::size_t>(CALLS));
  for (int call = 0; call < CALLS; ++call) {
    ASSERT_EQ(first[call], static_cast<WPARAM>(call));
    ASSERT_EQ(second[call], static_cast<WPARAM>(call));
  }
  EXPECT_EQ(secondDuringNestedLoop, CALLS);
}

// Activations that end at `mostCallsPerActivation` calls, with a short
// watch after a run that ended sooner.
HandOff::Pacing CappedAt(int mostCallsPerActivation) {
  HandOff::Pacing pacing = WatchingLong(mostCallsPerActivation);
  pacing.ownerWatch = 50us;
  return pacing;
}

// A worker with calls queued behind the one it makes (a receive thread with
// datagrams waiting) lets the owner's thread take them itself: they still
// arrive whole, in order and one at a time, none while a handler's nested
// loop (a box) runs, the activation cap still gives the event loop its turn,
// and a close inside a handler ends the run: no further call is taken.
TEST(HandOffTest, CallsReadyBehindACallRunInOrderOnTheOwnersThread) {
  struct Case {
    const char* name;
    HandOff::Pacing pacing;
    int boxAt;    // the handler of this call runs a nested loop; -1: none
    int closeAt;  // the handler of this call closes the hand-off; -1: none
  };
  const std::vector<Case> cases = {
      {"default pacing", HandOff::Pacing{}, -1, -1},
      {"capped activations", CappedAt(16), -1, -1},
      {"a box inside a handler", HandOff::Pacing{}, 3, -1},
      {"a close inside a handler", WatchingLong(1000), -1, 40},
  };
  constexpr int CALLS = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex queueMutex;
    std::deque<WPARAM> queued;
    for (int call = 0; call < CALLS; ++call) queued.push_back(static_cast<WPARAM>(call));
    int takenAfterClose = 0;
    bool closed = false;
    std::vector<WPARAM> delivered;
    int depth = 0;
    bool nested = false;
    int deliveredDuringBox = 0;
    bool inBox = false;
    int deliveredWhenTimerFired = -1;
    HandOff* self = nullptr;
    HandOff handOff(
        [&](WPARAM call, LPARAM) {
          nested = nested || depth > 0;
          ++depth;
          delivered.push_back(call);
          if (inBox) ++deliveredDuringBox;
          if (delivered.size() == 1) QTimer::singleShot(0, [&] { deliveredWhenTimerFired = static_cast<int>(delivered.size()); });
          if (static_cast<int>(call) == c.boxAt) {
            inBox = true;
            QEventLoop box;
            QTimer::singleShot(20ms, &box, &QEventLoop::quit);
            box.exec();
            inBox = false;
          }
          if (static_cast<int>(call) == c.closeAt) {
            self->Close();
            closed = true;
          }
          --depth;
        },
        c.pacing,
        [&](WPARAM& wParam, LPARAM& lParam) {
          if (closed) ++takenAfterClose;
          std::lock_guard lock(queueMutex);
          if (queued.empty()) return false;
          wParam = queued.front();
          lParam = 0;
          queued.pop_front();
          return true;
        });
    self = &handOff;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
      for (;;) {
        WPARAM call = 0;
        {
          std::lock_guard lock(queueMutex);
          if (queued.empty()) break;
          call = queued.front();
          queued.pop_front();
        }
        if (!handOff.Call(call, 0)) break;
      }
      ended = true;
    });
    const bool done = PumpUntil([&] { return ended.load(); }, 60s);
    worker.join();
    ASSERT_TRUE(done);
    const std::size_t expected = c.closeAt >= 0 ? static_cast<std::size_t>(c.closeAt + 1) : CALLS;
    ASSERT_EQ(delivered.size(), expected);
    for (std::size_t call = 0; call < expected; ++call) ASSERT_EQ(delivered[call], static_cast<WPARAM>(call));
    EXPECT_FALSE(nested);
    EXPECT_EQ(deliveredDuringBox, 0);
    EXPECT_EQ(takenAfterClose, 0);
    if (c.pacing.mostCallsPerActivation == 16) {
      ASSERT_GE(deliveredWhenTimerFired, 1);
      EXPECT_LE(deliveredWhenTimerFired, 2 * 16);
    }
  }
}

}  // namespace
