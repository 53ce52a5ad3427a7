/*
 * Wraps another CommDriver for tests: calls are logged, can be made to fail on request, and are
 * otherwise passed to inner_. Each driver call goes through Enter, which logs it and uses up a
 * planned failure, and only a call that Enter lets through reaches inner_. Opens can be sent to
 * another device by name, and waits can be answered here without the inner driver. The plans and
 * records are guarded by mutex_, which is released before inner_ is called, so a blocking call
 * does not hold up a test that sets plans or reads records.
 */
#include "platform/comm/testing/FaultInjectingDriver.h"

#include <algorithm>

#include "platform/comm/Comm.h"

namespace platform::comm {

void FaultInjectingDriver::Route(const std::string& name, const std::string& device) {
  std::lock_guard lock(mutex_);
  routes_[name] = device;
}

void FaultInjectingDriver::FailNext(CommOp op, DWORD error, int times) {
  std::lock_guard lock(mutex_);
  // Replaces any plan still open for the same operation, so counts do not add up.
  failures_[op] = {error, times};
}

void FaultInjectingDriver::CompleteNextWaitAtOnce(DWORD events) {
  std::lock_guard lock(mutex_);
  // Calls add up, but the event set is shared: after two calls, both waits report the events of
  // the later one.
  ++waitsAtOnce_;
  waitEvents_ = events;
}

void FaultInjectingDriver::BeforeOpen(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  beforeOpen_ = std::move(action);
}

std::vector<CommOp> FaultInjectingDriver::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FaultInjectingDriver::CountOf(CommOp op) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::ranges::count(calls_, op));
}

std::string FaultInjectingDriver::OpenedPath() const {
  std::lock_guard lock(mutex_);
  return openedPath_;
}

COMMTIMEOUTS FaultInjectingDriver::AppliedTimeouts() const {
  std::lock_guard lock(mutex_);
  return timeouts_;
}

DCB FaultInjectingDriver::AppliedState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string FaultInjectingDriver::SettingsText() const {
  std::lock_guard lock(mutex_);
  return settingsText_;
}

// Returns true if the call is to fail, with the last error already set. The call is logged first,
// so failed calls show up in Calls and CountOf too.
bool FaultInjectingDriver::Enter(CommOp op) {
  std::lock_guard lock(mutex_);
  calls_.push_back(op);
  const auto found = failures_.find(op);
  if (found == failures_.end()) return false;
  SetLastError(found->second.error);
  // With times at 2, the first call leaves 1 and the second removes the plan, so the third goes
  // through. A count of 0 still fails one call.
  if (--found->second.times <= 0) failures_.erase(found);
  return true;
}

HANDLE FaultInjectingDriver::CreateFile(const char* path, DWORD access, DWORD shareMode, DWORD disposition,
                                        DWORD flags) {
  std::string device;
  std::function<void()> beforeOpen;
  {
    std::lock_guard lock(mutex_);
    // Copied so that it runs without mutex_ held and may itself call this driver's methods.
    beforeOpen = beforeOpen_;
  }
  if (beforeOpen) beforeOpen();
  {
    std::lock_guard lock(mutex_);
    openedPath_ = path ? path : "";
    // Looked up after the action has run, so a route added by it already applies to this open. A
    // name without a route is used as the device itself.
    const auto route = routes_.find(openedPath_);
    device = route == routes_.end() ? openedPath_ : route->second;
  }
  if (Enter(CommOp::CreateFile)) return INVALID_HANDLE_VALUE;
  return inner_.CreateFile(path ? device.c_str() : nullptr, access, shareMode, disposition, flags);
}

BOOL FaultInjectingDriver::SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
  if (Enter(CommOp::SetCommTimeouts)) return FALSE;
  if (timeouts) {
    std::lock_guard lock(mutex_);
    // Noted before the inner driver answers, so the values are kept even if it refuses them, but
    // not when the failure is a planned one.
    timeouts_ = *timeouts;
  }
  return inner_.SetCommTimeouts(port, timeouts);
}

BOOL FaultInjectingDriver::GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
  return Enter(CommOp::GetCommTimeouts) ? FALSE : inner_.GetCommTimeouts(port, timeouts);
}

BOOL FaultInjectingDriver::SetCommMask(HANDLE port, DWORD mask) {
  return Enter(CommOp::SetCommMask) ? FALSE : inner_.SetCommMask(port, mask);
}

BOOL FaultInjectingDriver::GetCommMask(HANDLE port, DWORD* mask) {
  return Enter(CommOp::GetCommMask) ? FALSE : inner_.GetCommMask(port, mask);
}

BOOL FaultInjectingDriver::GetCommState(HANDLE port, DCB* settings) {
  return Enter(CommOp::GetCommState) ? FALSE : inner_.GetCommState(port, settings);
}

BOOL FaultInjectingDriver::SetCommState(HANDLE port, const DCB* settings) {
  if (Enter(CommOp::SetCommState)) return FALSE;
  if (settings) {
    std::lock_guard lock(mutex_);
    state_ = *settings;
  }
  return inner_.SetCommState(port, settings);
}

BOOL FaultInjectingDriver::BuildCommDCB(const char* text, DCB* settings) {
  {
    std::lock_guard lock(mutex_);
    // Unlike the time-outs and the state, the text is noted before Enter and so is kept for
    // planned failures as well.
    settingsText_ = text ? text : "";
  }
  return Enter(CommOp::BuildCommDCB) ? FALSE : inner_.BuildCommDCB(text, settings);
}

BOOL FaultInjectingDriver::PurgeComm(HANDLE port, DWORD flags) {
  return Enter(CommOp::PurgeComm) ? FALSE : inner_.PurgeComm(port, flags);
}

BOOL FaultInjectingDriver::WaitCommEvent(HANDLE port, DWORD* events, OVERLAPPED* overlapped) {
  if (Enter(CommOp::WaitCommEvent)) return FALSE;
  {
    std::lock_guard lock(mutex_);
    // The inner driver does not learn of a wait answered here. The record is marked as successful
    // and its event set, as for a wait that ended at once.
    if (waitsAtOnce_ > 0) {
      --waitsAtOnce_;
      if (events) *events = waitEvents_;
      overlapped->Internal = ERROR_SUCCESS;
      if (overlapped->hEvent) SetEvent(overlapped->hEvent);
      return TRUE;
    }
  }
  return inner_.WaitCommEvent(port, events, overlapped);
}

BOOL FaultInjectingDriver::ClearCommError(HANDLE port, DWORD* errors, COMSTAT* status) {
  return Enter(CommOp::ClearCommError) ? FALSE : inner_.ClearCommError(port, errors, status);
}

BOOL FaultInjectingDriver::ReadFile(HANDLE port, void* buffer, DWORD length, DWORD* done, OVERLAPPED* overlapped) {
  return Enter(CommOp::ReadFile) ? FALSE : inner_.ReadFile(port, buffer, length, done, overlapped);
}

BOOL FaultInjectingDriver::WriteFile(HANDLE port, const void* buffer, DWORD length, DWORD* done,
                                     OVERLAPPED* overlapped) {
  return Enter(CommOp::WriteFile) ? FALSE : inner_.WriteFile(port, buffer, length, done, overlapped);
}

BOOL FaultInjectingDriver::GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* done, BOOL wait) {
  return Enter(CommOp::GetOverlappedResult) ? FALSE : inner_.GetOverlappedResult(port, overlapped, done, wait);
}

}  // namespace platform::comm
