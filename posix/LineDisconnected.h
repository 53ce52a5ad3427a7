// SPDX-License-Identifier: MIT
#pragma once
// What the operator is told when a serial line goes away while it is in use
// (a USB adapter pulled out, the far end of a pty closed). The dialog's box
// and chronelctl say the same words.

#include <string>

namespace posix {

// "COM193 (/dev/pts/4): the serial line was disconnected". The port is named
// by its COM number and its device; either may be missing (0, "").
std::string SerialLineDisconnectedText(unsigned comNumber, const std::string& devicePath);

}  // namespace posix
