// SPDX-License-Identifier: MIT
#pragma once
// When the simulated devices restart: on request (SIGHUP), every device with
// settings that wait for a restart; and, with --restart-after MS, each device
// MS after the last setting it took (each new one starts the wait again, so
// a chain of changes and its read-back finish first). A restart is logged;
// one that moves a device to another address is handed on, so the front end
// can answer from there.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "tools/device/FrameLog.h"
#include "tools/device/Scheduler.h"
#include "tools/device/Simulator.h"

namespace device {

class Restarts {
 public:
  // Called after device `index` moved from the address `before`.
  using Moved = std::function<void(std::size_t index, protocol::Ipv4 before)>;

  Restarts(Simulator& simulator, Scheduler& scheduler, FrameLog& log, std::optional<std::chrono::milliseconds> after,
           Moved moved = {});
  Restarts(const Restarts&) = delete;
  Restarts& operator=(const Restarts&) = delete;

  // Restarts every device with pending settings; gives how many.
  std::size_t RestartPending();

 private:
  void Restart(std::size_t index);

  Simulator& simulator_;
  Scheduler& scheduler_;
  FrameLog& log_;
  Moved moved_;
  // Per device, the number of the latest timed restart: an earlier timer
  // that fires after a later setting restarted the wait does nothing.
  std::vector<unsigned> latest_;
};

}  // namespace device
