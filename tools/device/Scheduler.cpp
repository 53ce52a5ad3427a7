// SPDX-License-Identifier: MIT
#include "tools/device/Scheduler.h"

namespace device {

void Scheduler::After(std::chrono::milliseconds delay, std::function<void()> work) {
  if (delay.count() <= 0) {
    work();
    return;
  }
  items_.emplace(Clock::now() + delay, std::move(work));
}

int Scheduler::TimeoutMs() const {
  if (items_.empty()) return -1;
  const auto wait = items_.begin()->first - Clock::now();
  // Round up so the loop does not wake just before the item is due.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

void Scheduler::RunDue() {
  const auto now = Clock::now();
  while (!items_.empty() && items_.begin()->first <= now) {
    auto work = std::move(items_.begin()->second);
    items_.erase(items_.begin());
    work();
  }
}

}  // namespace device
