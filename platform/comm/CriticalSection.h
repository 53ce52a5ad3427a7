// SPDX-License-Identifier: MIT
#pragma once
// Critical sections: a lock that the thread holding it may take again.

#include <mutex>

#include "platform/core/WinIntegers.h"

namespace platform::win {

struct CRITICAL_SECTION {
  std::recursive_mutex mutex;
};

inline void InitializeCriticalSection(CRITICAL_SECTION*) {}
inline void DeleteCriticalSection(CRITICAL_SECTION*) {}
inline void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
inline void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }

}  // namespace platform::win
