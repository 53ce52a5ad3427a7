// SPDX-License-Identifier: MIT
#include "posix/SerialLine.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/LineSpeed.h"
#include "posix/SerialDevicePath.h"

namespace posix {
namespace {

SerialLineProblem ProblemOfVerdict(SerialPathVerdict verdict) {
  switch (verdict) {
    case SerialPathVerdict::Serial: return SerialLineProblem::None;
    case SerialPathVerdict::NoSuchPort: return SerialLineProblem::NoSuchPort;
    case SerialPathVerdict::NotSerialPort: return SerialLineProblem::NotSerialPort;
    case SerialPathVerdict::PermissionDenied: return SerialLineProblem::PermissionDenied;
  }
  return SerialLineProblem::NoSuchPort;
}

}  // namespace

const char* DescribeSerialLineProblem(SerialLineProblem problem) {
  switch (problem) {
    case SerialLineProblem::None: return "a serial port";
    case SerialLineProblem::NoSuchPort: return SerialPathVerdictText(SerialPathVerdict::NoSuchPort);
    case SerialLineProblem::NotSerialPort: return SerialPathVerdictText(SerialPathVerdict::NotSerialPort);
    case SerialLineProblem::PermissionDenied: return SerialPathVerdictText(SerialPathVerdict::PermissionDenied);
    case SerialLineProblem::InUse: return "in use by another program";
    case SerialLineProblem::NoSuchSpeed: return "no serial line runs at this speed";
    case SerialLineProblem::SystemError: return "the system refused to open it";
  }
  return "the system refused to open it";
}

SerialLine::SerialLine(SerialLine&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      original_(other.original_),
      devicePath_(std::move(other.devicePath_)),
      systemError_(other.systemError_) {}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    original_ = other.original_;
    devicePath_ = std::move(other.devicePath_);
    systemError_ = other.systemError_;
  }
  return *this;
}

SerialLineProblem SerialLine::Open(const std::string& path, std::optional<unsigned> baud) {
  Close();
  systemError_ = 0;
  // The speed as termios takes it; B0 stands for "leave the line's speed".
  speed_t speed = B0;
  if (baud) {
    const std::optional<speed_t> known = LineSpeedOf(*baud);
    if (!known) return SerialLineProblem::NoSuchSpeed;
    speed = *known;
  }
  // Only a path that names a serial line is opened at all; opening some
  // devices has effects of its own.
  const SerialPathCheck check = CheckSerialDevicePath(path);
  if (check.verdict != SerialPathVerdict::Serial) return ProblemOfVerdict(check.verdict);

  // Non-blocking: a line without carrier would otherwise hold the open.
  const int fd = open(check.resolvedPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // TIOCEXCL of another opener keeps this one out.
    if (errno == EBUSY) return SerialLineProblem::InUse;
    systemError_ = errno;
    return SerialLineProblem::SystemError;
  }
  // The device opened must be the one checked, not one swapped in since.
  struct stat opened {};
  termios original{};
  if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != check.device || !isatty(fd) ||
      tcgetattr(fd, &original) != 0) {
    return Fail(SerialLineProblem::NotSerialPort, fd);
  }
  // A line is used by one program at a time: the lock shows another user of
  // the device (root included, whom TIOCEXCL does not stop), TIOCEXCL keeps
  // later opens out.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(SerialLineProblem::InUse, fd);
  ioctl(fd, TIOCEXCL);

  termios raw = original;
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (baud) {
    raw.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);  // cfmakeraw has set 8 bits, no parity
    cfsetispeed(&raw, speed);
    cfsetospeed(&raw, speed);
  }
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    systemError_ = errno;
    ioctl(fd, TIOCNXCL);
    return Fail(SerialLineProblem::SystemError, fd);
  }
  fd_ = fd;
  original_ = original;
  devicePath_ = check.resolvedPath;
  return SerialLineProblem::None;
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &original_);
  ioctl(fd_, TIOCNXCL);
  close(fd_);  // which also lets go of the lock
  fd_ = -1;
  devicePath_.clear();
}

std::string SerialLine::FailureText(SerialLineProblem problem) const {
  if (problem == SerialLineProblem::SystemError && systemError_ != 0) return std::strerror(systemError_);
  return DescribeSerialLineProblem(problem);
}

SerialLineProblem SerialLine::Fail(SerialLineProblem problem, int fd) {
  close(fd);
  return problem;
}

}  // namespace posix
