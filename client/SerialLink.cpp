// SPDX-License-Identifier: MIT
#include "client/SerialLink.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace client {
namespace {

constexpr std::pair<unsigned, speed_t> SPEEDS[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {921600, B921600},
};

constexpr int WRITE_WAIT_MS = 1000;

}  // namespace

SerialLink::~SerialLink() {
  if (fd_ >= 0) close(fd_);
}

bool SerialLink::Open(const std::string& devicePath, unsigned baudRate, std::string* error) {
  speed_t speed = 0;
  for (const auto& [baud, code] : SPEEDS) {
    if (baud == baudRate) speed = code;
  }
  if (speed == 0) {
    *error = "unsupported baud rate " + std::to_string(baudRate);
    return false;
  }
  // O_NOFOLLOW: the path itself must be the device, not a link placed to
  // redirect the open elsewhere.
  fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    *error = "cannot open " + devicePath + ": " + std::strerror(errno);
    return false;
  }
  termios settings{};
  if (!isatty(fd_) || tcgetattr(fd_, &settings) != 0) {
    *error = devicePath + " is not a serial line";
    close(fd_);
    fd_ = -1;
    return false;
  }
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CSIZE);
  settings.c_cflag |= CS8;
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
  if (tcsetattr(fd_, TCSANOW, &settings) != 0) {
    *error = "cannot set up " + devicePath + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  tcflush(fd_, TCIOFLUSH);
  path_ = devicePath;
  return true;
}

bool SerialLink::Send(const Peer&, const Bytes& frame) {
  std::size_t written = 0;
  while (written < frame.size() && !lost_) {
    const ssize_t n = write(fd_, frame.data() + written, frame.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd waitFor{fd_, POLLOUT, 0};
      if (poll(&waitFor, 1, WRITE_WAIT_MS) <= 0) return false;
      if (waitFor.revents & (POLLHUP | POLLERR)) CheckHungUp();
    } else {
      if (n < 0 && errno == EIO) lost_ = true;
      return false;
    }
  }
  return !lost_;
}

void SerialLink::Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) {
  std::uint8_t buffer[512];
  while (!lost_) {
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      take(Peer{}, buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Nothing waiting, or nothing ever again.
      if (n == 0 || errno == EIO) CheckHungUp();
      return;
    }
  }
}

void SerialLink::CheckHungUp() {
  pollfd line{fd_, 0, 0};
  if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR))) lost_ = true;
}

std::string SerialLink::Name(const Peer&) const { return path_; }

}  // namespace client
