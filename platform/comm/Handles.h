// SPDX-License-Identifier: MIT
#pragma once
// Handles of this layer: every port and event is a KernelObject that lives
// from its creation to CloseHandle. The table of live objects lets every
// operation reject a handle that names nothing (ERROR_INVALID_HANDLE) instead
// of touching freed memory.

#include <mutex>

#include "platform/comm/CommTypes.h"
#include "platform/core/WinTypes.h"

namespace platform::comm {

class KernelObject {
 public:
  KernelObject() = default;
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  // Called by CloseHandle with ObjectMutex held, just before the object is
  // destroyed (outside the lock): the place to unlink it from other objects.
  virtual void OnClosingLocked() {}
};

// Guards the table of live objects, event states and the link between a
// pending port-event wait and its event. Never held across a blocking call.
std::mutex& ObjectMutex();

// Adds an object to the table and gives its handle.
HANDLE Register(KernelObject* object);

// The live object a handle names, of the given kind, or null (the last error
// is then ERROR_INVALID_HANDLE). Caller holds ObjectMutex.
KernelObject* LookupLocked(HANDLE handle);
template <typename T>
T* LookupLocked(HANDLE handle) {
  return dynamic_cast<T*>(LookupLocked(handle));
}

}  // namespace platform::comm

// Closes a port or an event; gives FALSE for a handle that names nothing.
BOOL CloseHandle(HANDLE handle);
