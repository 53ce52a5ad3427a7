// SPDX-License-Identifier: MIT
#pragma once
// The words for a serial line that went away are kept in
// posix/LineDisconnected.h, shared with chronelctl; this layer's users know
// them by this name.

#include "posix/LineDisconnected.h"

namespace platform::comm {
using posix::SerialLineDisconnectedText;
}  // namespace platform::comm
