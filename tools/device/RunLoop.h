// SPDX-License-Identifier: MIT
#pragma once
// The simulator's one loop: it sleeps in poll until the front end has input,
// a late reply or a restart is due, or a signal arrives (read through a
// signalfd, so a signal is just another readable descriptor).

#include <functional>
#include <string>

#include "posix/Result.h"
#include "tools/device/Scheduler.h"

namespace device {

// Blocks SIGINT, SIGTERM and SIGHUP for the process and opens a signalfd
// for them. Call before anything else starts. Gives the descriptor.
posix::Result<int> OpenSignals();

// Runs until SIGINT or SIGTERM arrives (result true) or `onReadable` gives
// false (result false). `onReadable` runs whenever `inputFd` is readable;
// `onHangup` on each SIGHUP, after which the loop goes on.
bool RunLoop(int signalFd, int inputFd, const std::function<bool()>& onReadable, Scheduler& scheduler,
             const std::function<void()>& onHangup);

}  // namespace device
