// SPDX-License-Identifier: MIT
#include "platform/comm/Handles.h"

#include <memory>
#include <unordered_set>

#include "platform/comm/LastError.h"

namespace platform::comm {
namespace {
// Holds the table of live objects behind the handles. A handle is the object's own address,
// entered by Register, checked by LookupLocked and removed by CloseHandle. The table and its mutex
// are built on first use, so the order in which files initialise their statics does not matter.
std::unordered_set<KernelObject*>& LiveObjects() {
  static std::unordered_set<KernelObject*> objects;
  return objects;
}
}  // namespace

std::mutex& ObjectMutex() {
  static std::mutex mutex;
  return mutex;
}

HANDLE Register(KernelObject* object) {
  std::lock_guard lock(ObjectMutex());
  LiveObjects().insert(object);
  return object;
}

KernelObject* LookupLocked(HANDLE handle) {
  // The cast reads nothing from the object, so it may come before the table has confirmed the
  // address.
  auto* object = static_cast<KernelObject*>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !LiveObjects().contains(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

}  // namespace platform::comm

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<platform::comm::KernelObject> object;
  {
    std::lock_guard lock(platform::comm::ObjectMutex());
    object.reset(platform::comm::LookupLocked(handle));
    if (!object) return FALSE;
    // Once erased under the lock, the object cannot be looked up or closed a second time by
    // another thread.
    platform::comm::LiveObjects().erase(object.get());
    object->OnClosingLocked();
  }
  // Destroyed outside the lock: closing a port's descriptor may take a while.
  object.reset();
  return TRUE;
}
