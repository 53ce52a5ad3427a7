// SPDX-License-Identifier: MIT
#include "platform/comm/Events.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/comm/LastError.h"

namespace platform::comm {

// Keeps each event as a flag mirrored by an eventfd, so that a wait can sleep in poll. A wait
// loops: under ObjectMutex it looks up its handles, asks whether an event is set and gathers
// descriptors, then it polls with the mutex released and starts over. Waking only prompts another
// look; the flags decide the result.
Event::Event() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Event::~Event() {
  if (fd_ >= 0) close(fd_);
}

// Never leave a port's pending wait pointing at a closed event.
void Event::OnClosingLocked() {
  if (source) source->OnEventClosing();
  source = nullptr;
}

// The eventfd is readable exactly while the event is set, so a poll that is
// under way when another thread sets the event wakes at once.
void Event::SetLocked() {
  // The counter is written only on the change from not set to set, so it moves between 0 and 1 in
  // step with set_.
  if (set_) return;
  set_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(fd_, &one, sizeof one);
}

void Event::ResetLocked() {
  if (!set_) return;
  set_ = false;
  // Reading an eventfd takes eight bytes, hence the 64-bit type, and returns its count to zero.
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t drained = read(fd_, &count, sizeof count);
}

bool Event::IsSetLocked() {
  // A completion is latched through SetLocked, so later waits see it without asking the source
  // again.
  if (!set_ && source && source->TryComplete()) SetLocked();
  return set_;
}

}  // namespace platform::comm

using platform::comm::Event;
using platform::comm::ObjectMutex;

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char* name) {
  if (!manualReset || name != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* event = new Event();
  if (event->Descriptor() < 0) {
    // Reads errno before the delete, which might change it.
    platform::comm::FailFromErrno();
    delete event;
    return nullptr;
  }
  HANDLE handle = platform::comm::Register(event);
  // SetEvent locks ObjectMutex itself, and that mutex is not recursive, so it must not be held
  // here.
  if (initialState) SetEvent(handle);
  return handle;
}

BOOL SetEvent(HANDLE handle) {
  std::lock_guard lock(ObjectMutex());
  Event* event = platform::comm::LookupLocked<Event>(handle);
  if (!event) return platform::comm::Fail(ERROR_INVALID_HANDLE);
  event->SetLocked();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  std::lock_guard lock(ObjectMutex());
  Event* event = platform::comm::LookupLocked<Event>(handle);
  if (!event) return platform::comm::Fail(ERROR_INVALID_HANDLE);
  event->ResetLocked();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  if (count == 0 || handles == nullptr || waitAll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::vector<pollfd> fds;
  std::vector<platform::comm::WaitSource*> owners;  // per descriptor: the source that added it
  for (;;) {
    int recheckMs = -1;
    fds.clear();
    owners.clear();
    {
      std::lock_guard lock(ObjectMutex());
      std::vector<Event*> events;
      for (DWORD i = 0; i < count; ++i) {
        Event* event = platform::comm::LookupLocked<Event>(handles[i]);
        if (!event) return WAIT_FAILED;
        events.push_back(event);
      }
      // Every handle has been looked up by now, so a bad one fails the wait even if an earlier
      // event is set.
      for (DWORD i = 0; i < count; ++i) {
        if (events[i]->IsSetLocked()) return WAIT_OBJECT_0 + i;
      }
      for (Event* event : events) {
        fds.push_back({event->Descriptor(), POLLIN, 0});
        owners.push_back(nullptr);
        if (event->source) {
          event->source->AddPollFds(fds, recheckMs);
          // Fills only the new slots: if the source added two descriptors, they get its pointer
          // while the eventfd before them keeps null.
          owners.resize(fds.size(), event->source);
        }
      }
    }
    int timeoutMs = recheckMs;
    if (milliseconds != INFINITE) {
      // Rounds up so that 0.4 ms left polls for 1 ms instead of spinning with 0. The events were
      // checked first, so a wait of 0 ms still reports one that is set.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return WAIT_TIMEOUT;
      // A negative recheckMs means no limit and must stay out of the min, where -1 would win. With
      // 20 and 500 ms left poll sleeps 20; with -1 it sleeps 500.
      timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0 && errno != EINTR) {
      platform::comm::FailFromErrno();
      return WAIT_FAILED;
    }
    if (ready > 0) {
      std::lock_guard lock(ObjectMutex());
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (owners[i] && (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) {
          // Only if the source is still attached to a live event of this wait.
          for (DWORD h = 0; h < count; ++h) {
            // The mutex was free during poll, so an event may have closed meanwhile; the pointer
            // in owners is compared, not followed.
            Event* event = platform::comm::LookupLocked<Event>(handles[h]);
            if (event && event->source == owners[i]) event->source->OnHangUp();
          }
        }
      }
    }
  }
}
