#include "platform/core/HandOff.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>

namespace platform {

HandOff::HandOff(Handler handler)
    : handler_(std::move(handler)), wakeDescriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wakeDescriptor_ < 0) return;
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

bool HandOff::Call(WPARAM wParam, LPARAM lParam) {
  std::unique_lock lock(mutex_);
  if (closed_ || !IsValid()) return false;
  wParam_ = wParam;
  lParam_ = lParam;
  state_ = State::Waiting;
  lock.unlock();

  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);

  lock.lock();
  // Idle again means that a close released the call before it started.
  finished_.wait(lock, [this] { return state_ == State::Finished || state_ == State::Idle; });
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

bool HandOff::IsWaiting() const {
  std::lock_guard lock(mutex_);
  return state_ == State::Waiting;
}

void HandOff::Deliver() {
  const std::shared_ptr<void> keepOwner = owner_.lock();
  std::uint64_t wakes = 0;
  [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &wakes, sizeof wakes);
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  {
    std::lock_guard lock(mutex_);
    // A wake-up whose call a close released, or a nested loop's look at the
    // call whose handler is already running beneath it.
    if (state_ != State::Waiting) return;
    state_ = State::Running;
    wParam = wParam_;
    lParam = lParam_;
  }
  handler_(wParam, lParam);
  {
    std::lock_guard lock(mutex_);
    state_ = State::Finished;
  }
  finished_.notify_all();
}

}  // namespace platform
