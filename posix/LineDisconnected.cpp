// SPDX-License-Identifier: MIT
#include "posix/LineDisconnected.h"

namespace posix {

// Names the port by whichever parts are given: number and path, number alone, bare path, or "the
// port" when both are missing.
std::string SerialLineDisconnectedText(unsigned comNumber, const std::string& devicePath) {
  std::string port;
  if (comNumber != 0) port = "COM" + std::to_string(comNumber);
  if (!devicePath.empty()) port += port.empty() ? devicePath : " (" + devicePath + ")";
  if (port.empty()) port = "the port";
  return port + ": the serial line was disconnected";
}

}  // namespace posix
