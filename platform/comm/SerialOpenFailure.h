// SPDX-License-Identifier: MIT
#pragma once
// Which device paths may be opened as a serial port is decided in
// posix/SerialDevicePath.h; this layer adds the last-error codes an open it
// refused reports, and the operator's words for them.

#include "platform/comm/CommTypes.h"
#include "posix/SerialDevicePath.h"

namespace platform::comm {

// The last-error code an open refused for this verdict reports.
DWORD LastErrorOfVerdict(posix::SerialPathVerdict verdict);

// Why opening a port failed, for the operator, from the last error the
// failed open (or set-up) left: the verdict texts of posix::SerialPathVerdictText, "in use by another
// program", "the line cannot take these settings"; null for other codes,
// whose system text says it.
const char* SerialOpenFailureText(DWORD lastError);

}  // namespace platform::comm
