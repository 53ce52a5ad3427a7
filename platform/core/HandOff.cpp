// SPDX-License-Identifier: MIT
#include "platform/core/HandOff.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// A watch shrinks to no less than 1/32 of its full length.
constexpr int MOST_WATCH_HALVINGS = 5;

// Tells the core that this thread spins, which spares the other hardware
// thread of the core and the memory bus.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void Signal(int descriptor) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
}

void Consume(int descriptor) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(descriptor, &count, sizeof count);
}

// Spins until `done` holds or `limit` has passed; gives whether `done` held.
// It does not yield the core: on a busy machine that gives the rest of the
// time slice away, several milliseconds, to whatever else runs there.
template <typename Done>
bool SpinUntil(Done done, Clock::duration limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    SpinPause();
  }
}

}  // namespace

HandOff::HandOff(Handler handler, Pacing pacing, NextCall nextCall)
    : handler_(std::move(handler)),
      pacing_(pacing),
      nextCall_(std::move(nextCall)),
      wakeDescriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (!IsValid()) return;
  notifier_ = new QSocketNotifier(wakeDescriptor_, QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Deliver(); });
}

HandOff::~HandOff() {
  // Qt allows a notifier to go while its own activation runs, which is where
  // a handler that let go of this hand-off's owner ends it.
  delete notifier_;
  if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
}

bool HandOff::IsValid() const { return wakeDescriptor_ >= 0; }

void HandOff::KeepAliveWhileDelivering(std::weak_ptr<void> owner) { owner_ = std::move(owner); }

bool HandOff::CallEnded() const {
  const State state = state_.load();
  return state == State::Finished || state == State::Idle;
}

bool HandOff::Call(WPARAM wParam, LPARAM lParam) {
  std::unique_lock lock(mutex_);
  if (closed_ || !IsValid()) return false;
  wParam_ = wParam;
  lParam_ = lParam;
  workerCpu_ = ::sched_getcpu();
  state_ = State::Waiting;
  lock.unlock();

  const auto ended = [this] { return CallEnded(); };
  // Read after the call is posted, as the owner's thread ends a watch before
  // it looks for a call once more: one of the two sees the other, so a call
  // is never left without both the watch and a wake-up.
  if (!ownerWatching_) {
    Signal(wakeDescriptor_);
  } else if (ownerCpu_ != workerCpu_ && SpinUntil(ended, pacing_.workerSpin)) {
    // The watching owner's thread took the call at once, and a short handler
    // is over before this thread could have slept and been woken again.
    // Only a call moves the state on from here, so no lock is needed.
    state_ = State::Idle;
    return !closed_;
  }

  lock.lock();
  // Idle again means that a close released the call before it started.
  finished_.wait(lock, ended);
  state_ = State::Idle;
  return !closed_;
}

void HandOff::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (state_ == State::Waiting) state_ = State::Idle;
  }
  finished_.notify_all();
}

bool HandOff::IsWaiting() const { return state_ == State::Waiting; }

// One activation serves the call that woke it, the calls the worker has
// ready behind it (NextCall) and, while the worker keeps calling straight
// away, the calls that follow, each handled before the
// worker makes the next. It returns to the event loop when the worker makes
// no call within a short watch, and after a number of calls or a length of
// time in any case, so that a steady stream leaves painting, timers and
// input their turn.
void HandOff::Deliver() {
  const std::shared_ptr<void> keepOwner = owner_.lock();
  Consume(wakeDescriptor_);
  const Clock::time_point activationEnd = Clock::now() + pacing_.longestActivation;
  const auto called = [this] { return state_ == State::Waiting; };
  for (int served = 1;; ++served) {
    // A wake-up whose call a close released or a watch served, or a nested
    // loop's look at the call whose handler is already running beneath it.
    // Only this thread takes a waiting call, so taking it needs no lock.
    if (!called()) return;
    state_ = State::Running;
    handler_(wParam_, lParam_);
    // The worker's next calls that are ready already run now, each after the
    // previous handler has returned, while the worker still waits.
    WPARAM nextWParam = 0;
    LPARAM nextLParam = 0;
    while (nextCall_ && served < pacing_.mostCallsPerActivation && !closed_ && Clock::now() < activationEnd &&
           nextCall_(nextWParam, nextLParam)) {
      ++served;
      handler_(nextWParam, nextLParam);
    }
    // Watching is of use only while the worker runs on another core: on
    // this one it could not make its call until this thread stops.
    const int ownerCpu = ::sched_getcpu();
    const bool watch = served < pacing_.mostCallsPerActivation && !closed_ && Clock::now() < activationEnd &&
                       ownerCpu != workerCpu_;
    {
      std::lock_guard lock(mutex_);
      // Set before the worker can call again, so that its next call skips
      // the wake-up.
      ownerWatching_ = watch;
      ownerCpu_ = ownerCpu;
      state_ = State::Finished;
    }
    finished_.notify_all();
    if (!watch) return;
    // A worker whose calls do not follow each other closely (a device that
    // answers over a network, a peer on this very thread) would have this
    // thread spin in vain after every delivery: each watch that saw no call
    // halves the next one, and one that saw a call restores it in full.
    const auto watchFor = std::chrono::nanoseconds(pacing_.ownerWatch) / (1 << missedWatches_);
    if (SpinUntil(called, watchFor)) missedWatches_ = 0;
    else missedWatches_ = std::min(missedWatches_ + 1, MOST_WATCH_HALVINGS);
    // A call made from here on wakes this thread through the event loop; one
    // made while it watched is served by the next turn.
    ownerWatching_ = false;
  }
}

}  // namespace platform
