// SPDX-License-Identifier: MIT
#pragma once
// Work to do later (late replies), run by the front end's poll loop: the loop
// sleeps in poll until the next item is due, so a late reply costs no CPU.

#include <chrono>
#include <functional>
#include <map>

namespace device {

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs `work` after `delay`; with no delay, at once.
  void After(std::chrono::milliseconds delay, std::function<void()> work);

  // The poll timeout until the next item: -1 when nothing is waiting.
  int TimeoutMs() const;

  // Runs every item that is due, oldest first.
  void RunDue();

 private:
  std::multimap<Clock::time_point, std::function<void()>> items_;
};

}  // namespace device
