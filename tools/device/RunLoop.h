// SPDX-License-Identifier: MIT
#pragma once
// The simulator's one loop: it sleeps in poll until the front end has input,
// a late reply is due, or SIGINT/SIGTERM arrives (read through a signalfd,
// so a signal is just another readable descriptor).

#include <functional>
#include <string>

#include "posix/Result.h"
#include "tools/device/Scheduler.h"

namespace device {

// Blocks SIGINT and SIGTERM for the process and opens a signalfd for them.
// Call before anything else starts. Gives the descriptor.
posix::Result<int> OpenStopSignals();

// Runs until a stop signal arrives (result true) or `onReadable` gives false
// (result false). `onReadable` runs whenever `inputFd` is readable.
bool RunLoop(int stopFd, int inputFd, const std::function<bool()>& onReadable, Scheduler& scheduler);

}  // namespace device
