// SPDX-License-Identifier: MIT
#include "tools/device/Restarts.h"

namespace device {

// Restarts devices on request or a set delay after their last setting. Both ways meet in Restart,
// and a counter per device in latest_ makes older timers lapse. Without a delay no hook is
// registered.
Restarts::Restarts(Simulator& simulator, Scheduler& scheduler, FrameLog& log,
                   std::optional<std::chrono::milliseconds> after, Moved moved)
    : simulator_(simulator), scheduler_(scheduler), log_(log), moved_(std::move(moved)),
      latest_(simulator.Devices().Size(), 0) {
  if (!after) return;
  simulator_.OnSettingTaken([this, delay = *after](std::size_t index) {
    const unsigned timer = ++latest_[index];
    scheduler_.After(delay, [this, index, timer] {
      // With a 1000 ms delay and settings at 0 and 300 ms, timer 1 finds latest_ at 2 and does
      // nothing; timer 2 restarts at 1300.
      if (latest_[index] == timer) Restart(index);
    });
  });
}

std::size_t Restarts::RestartPending() {
  std::size_t restarted = 0;
  for (std::size_t i = 0; i < simulator_.Devices().Size(); ++i) {
    if (!simulator_.Devices().At(i).HasPendingSettings()) continue;
    ++latest_[i];  // a timed restart still waiting is now done
    Restart(i);
    ++restarted;
  }
  return restarted;
}

void Restarts::Restart(std::size_t index) {
  // Copied first, since the restart may change live.
  const protocol::Ipv4 before = simulator_.Devices().At(index).live.address;
  simulator_.Devices().Restart(index);
  const LiveSettings& after = simulator_.Devices().At(index).live;
  log_.Restarted(before, after);
  if (after.address != before && moved_) moved_(index, before);
}

}  // namespace device
