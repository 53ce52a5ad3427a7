// SPDX-License-Identifier: MIT
#pragma once
// Which device paths may be opened as a serial port, and why the others are
// refused. The program runs as root on lab machines, so a typed or planted
// path must not reach a device that is not a serial line: a watchdog (whose
// opening can reboot the machine), the terminal the program runs in, the
// console, or a file that a link in a world-writable directory points to.
//
// The rule:
//   1. The path is resolved one component at a time. A symbolic link is
//      followed only when the directory holding it is owned by root and
//      writable by nobody else; a path that passes through /proc (the
//      /dev/stdin and /dev/fd/N links) is refused.
//   2. What it names must be a character device whose kernel driver
//      (/proc/tty/drivers) is a serial driver or the pty slave driver.
//      Pty slaves are not in /sys/class/tty, so the driver list, which
//      carries the major and minor numbers of every tty driver, is the one
//      place that names both UARTs/USB adapters and ptys. Virtual consoles,
//      /dev/tty, /dev/console, /dev/ptmx and pty masters have other driver
//      types and are refused.
//   3. It must not be the controlling terminal of this process, nor a
//      device the kernel uses as its console (/sys/class/tty/console/active).
//   4. The caller must be allowed to read and write it.
// SerialLine.h opens a line only after these checks, and checks that the
// opened descriptor is the same device.

#include <string>

#include <sys/types.h>

namespace posix {

enum class SerialPathVerdict {
  Serial,            // a serial line that may be opened
  NoSuchPort,        // nothing there (or a COM number without a device)
  NotSerialPort,     // something else, or a terminal that must not be taken
  PermissionDenied,  // a serial line this user may not open
};

struct SerialPathCheck {
  SerialPathVerdict verdict = SerialPathVerdict::NoSuchPort;
  std::string resolvedPath;  // the device, for Serial
  dev_t device = 0;          // its device number, for Serial
};

SerialPathCheck CheckSerialDevicePath(const std::string& path);

// What the verdict tells the operator: "not a serial port", ...
const char* SerialPathVerdictText(SerialPathVerdict verdict);

}  // namespace posix
