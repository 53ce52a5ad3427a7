// SPDX-License-Identifier: MIT
#pragma once
// The device names this layer's CreateFile takes ("\\.\COMn"), over the
// table between COM numbers and Linux serial devices in
// posix/ComDeviceTable.h.

#include <string>

#include "posix/ComDeviceTable.h"

namespace platform::comm {

// What a port name opens: "\\.\COMn" or "COMn" gives COMn's device (or ""
// when the table has none); any other text is taken as a device path.
std::string ResolvePortPath(const std::string& name);

}  // namespace platform::comm
