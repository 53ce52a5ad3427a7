// SPDX-License-Identifier: MIT
#pragma once
// The one table between COM port numbers and Linux serial devices.
//
// Fixed ranges keep a device's number stable whatever else is plugged in:
//   /dev/ttyS<k>    is COM<k+1>     (k 0..63,  COM1..COM64)
//   /dev/ttyUSB<k>  is COM<k+65>    (k 0..63,  COM65..COM128)
//   /dev/ttyACM<k>  is COM<k+129>   (k 0..63,  COM129..COM192)
// Any other device path (a pty such as /dev/pts/4, a by-id link) gets a
// free number from COM193 up to COM255 when it is first asked for, and keeps
// it while the path exists. Once all are taken, the number of a path that
// no longer exists (a closed pty, a mistyped name) goes to the new path.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace posix {

constexpr unsigned kHighestComNumber = 255;

// The device of COMn, or "" when the table has none.
std::string DevicePathForCom(unsigned number);

// The COM number of a device path under /dev/, assigning one for a path
// outside the fixed ranges; 0 for a path the table refuses (not under /dev/,
// a ".." component, or no number left).
unsigned ComNumberForDevice(const std::string& devicePath);

// The number n of a port name "COMn" (or "comn"), n in decimal without sign
// or leading zero; nullopt for any other text. The number may be one the
// table has no device for.
std::optional<unsigned> ComNumberOfName(std::string_view name);

// The serial devices present on this system with their COM names ("COM1"),
// in the table's order: ttyS ports with a UART behind them, USB and ACM
// adapters that exist.
std::vector<std::pair<std::string, std::string>> SystemSerialDevices();

}  // namespace posix
