// SPDX-License-Identifier: MIT
#pragma once
// The one way this house opens a serial line, for the dialog's comm layer,
// chronelctl and the simulator alike. An open:
//   1. refuses a speed the line table does not have (LineSpeed.h), before
//      anything is touched;
//   2. checks the path (SerialDevicePath.h): only a serial line or a pty
//      slave, never a terminal, the console or what a planted link names;
//   3. opens it non-blocking, without making it a controlling terminal, and
//      checks that the descriptor is the device that was checked, not one
//      swapped in since;
//   4. takes the line for itself: an exclusive flock, which a second opener
//      of the device (the dialog and chronelctl, say) finds and is refused
//      with "in use", and TIOCEXCL, which keeps out later opens by anyone
//      but root;
//   5. makes it raw (no echo, no line editing, no byte translation, modem
//      status ignored) and, when a speed is given, 8 data bits, no parity,
//      1 stop bit at that speed.
// Closing puts the line's settings back as the open found them, so a
// terminal opened by mistake does not stay raw with echo off, and lets go of
// the line.

#include <optional>
#include <string>

#include <termios.h>

namespace posix {

enum class SerialLineProblem {
  None,
  NoSuchPort,        // nothing there
  NotSerialPort,     // something else, a terminal that must not be taken, or a device swapped in after the check
  PermissionDenied,  // a serial line this user may not open
  InUse,             // another program holds the line
  NoSuchSpeed,       // a speed no serial line takes
  SystemError,       // the system refused a step; SerialLine::SystemError() gives its errno
};

// What the problem tells the operator: "not a serial port", "in use by
// another program", ...
const char* DescribeSerialLineProblem(SerialLineProblem problem);

class SerialLine {
 public:
  SerialLine() = default;
  ~SerialLine() { Close(); }
  SerialLine(SerialLine&& other) noexcept;
  SerialLine& operator=(SerialLine&& other) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the line at `path` as the header says, at `baud` bits per second,
  // or, without one, at whatever speed and framing the line has (for a caller
  // that sets them itself). None when the line is open; otherwise it stays
  // closed.
  SerialLineProblem Open(const std::string& path, std::optional<unsigned> baud = std::nullopt);

  // Puts the settings back, lets go of the line and closes it; nothing when
  // it is not open.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  // The non-blocking descriptor, -1 when closed.
  int Fd() const { return fd_; }
  // The device opened, with links resolved.
  const std::string& DevicePath() const { return devicePath_; }
  // The errno of the last open that failed with SystemError.
  int SystemError() const { return systemError_; }
  // Why the last open failed, for the operator: the problem's words, or the
  // system's text of its errno.
  std::string FailureText(SerialLineProblem problem) const;

 private:
  SerialLineProblem Fail(SerialLineProblem problem, int fd);

  int fd_ = -1;
  termios original_{};
  std::string devicePath_;
  int systemError_ = 0;
};

}  // namespace posix
