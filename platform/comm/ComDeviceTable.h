// SPDX-License-Identifier: MIT
#pragma once
// The table between COM port numbers and Linux serial devices is kept in
// posix/ComDeviceTable.h; this layer adds the device names its CreateFile
// takes ("\\.\COMn").

#include <string>

#include "posix/ComDeviceTable.h"

namespace platform::comm {

// The table itself, under the names this layer's users know it by.
using posix::ComNumberForDevice;
using posix::DevicePathForCom;
using posix::kHighestComNumber;
using posix::SystemSerialDevices;

// What a port name opens: "\\.\COMn" or "COMn" gives COMn's device (or ""
// when the table has none); any other text is taken as a device path.
std::string ResolvePortPath(const std::string& name);

}  // namespace platform::comm
