// SPDX-License-Identifier: MIT
#pragma once
// Events and the waits on them, over eventfd and poll.
//
// An event is set or not set; it stays set until it is reset (manual reset;
// the layer offers no other kind). A wait on several events gives the lowest
// index among the events that are set, so callers can rank them.
//
// An event may also stand for an asynchronous port-event wait (WaitCommEvent
// with an OVERLAPPED record): the port attaches a WaitSource to the event,
// and every wait on the event also watches the port and completes the
// port-event wait, setting the event, when a monitored event happens.

#include <vector>

#include <poll.h>

#include "platform/comm/CommTypes.h"
#include "platform/core/WinTypes.h"
#include "platform/comm/Handles.h"

struct SECURITY_ATTRIBUTES;

namespace platform::comm {

// What a pending port-event wait offers the waits on its event. Every call
// is made with ObjectMutex held.
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Completes the port-event wait if a monitored event has happened; gives
  // whether it did (the event is then set by the caller).
  virtual bool TryComplete() = 0;
  // The descriptors whose readiness may complete the wait, and the longest
  // time (ms, -1 = for ever) after which TryComplete must be asked again for
  // events that no descriptor announces.
  virtual void AddPollFds(std::vector<pollfd>& fds, int& recheckMs) = 0;
  // Told that the descriptor it added reported a hang-up: the line is gone.
  virtual void OnHangUp() = 0;
  // Told that its event is being closed: the wait must forget the event.
  virtual void OnEventClosing() = 0;
};

class Event : public KernelObject {
 public:
  Event();
  ~Event() override;
  void OnClosingLocked() override;

  // Caller holds ObjectMutex for all of these.
  void SetLocked();
  void ResetLocked();
  bool IsSetLocked();  // asks an attached source first
  int Descriptor() const { return fd_; }
  WaitSource* source = nullptr;

 private:
  int fd_ = -1;
  bool set_ = false;
};

}  // namespace platform::comm

// Creates a manual-reset event; only manual reset and an unnamed event are offered.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits until one of the events is set (waitAll must be FALSE) and gives
// WAIT_OBJECT_0 plus the lowest index among those set.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
