// SPDX-License-Identifier: MIT
#include "client/SerialLink.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace client {
namespace {

// Limits each wait for room on the line, not the sending of a whole frame.
constexpr int WRITE_WAIT_MS = 1000;

}  // namespace

posix::Status SerialLink::Open(const std::string& devicePath, unsigned baudRate) {
  const posix::SerialLineProblem problem = line_.Open(devicePath, baudRate);
  if (problem != posix::SerialLineProblem::None) return posix::Failed{devicePath + ": " + line_.FailureText(problem)};
  // What was waiting on the line before this opening is no reply to it.
  tcflush(line_.Fd(), TCIOFLUSH);
  path_ = devicePath;
  return posix::Done{};
}

// Writes until the whole frame is handed over, since the line may take only part at a time. False
// can therefore come after some bytes have already gone out.
bool SerialLink::Send(const Peer&, const protocol::Bytes& frame) {
  std::size_t written = 0;
  while (written < frame.size() && !lost_) {
    const ssize_t n = write(line_.Fd(), frame.data() + written, frame.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd waitFor{line_.Fd(), POLLOUT, 0};
      if (poll(&waitFor, 1, WRITE_WAIT_MS) <= 0) return false;
      // A hang-up found here sets `lost_`, which ends the loop and makes the result false.
      if (waitFor.revents & (POLLHUP | POLLERR)) CheckHungUp();
    } else {
      if (n < 0 && errno == EIO) lost_ = true;
      return false;
    }
  }
  return !lost_;
}

// Hands over whatever each read gives, at most 512 bytes, with no regard for frame borders, so the
// taker has to join the pieces. The empty Peer stands for the one device on the line.
void SerialLink::Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) {
  std::uint8_t buffer[512];
  while (!lost_) {
    const ssize_t n = read(line_.Fd(), buffer, sizeof buffer);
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

// A line not yet opened is not lost, and is not polled.
bool SerialLink::Lost() const {
  if (!lost_ && line_.IsOpen()) CheckHungUp();
  return lost_;
}

void SerialLink::CheckHungUp() const {
  // No events are requested because poll reports POLLHUP and POLLERR regardless; the zero timeout
  // keeps this from blocking. `lost_` is only ever set here, not cleared.
  pollfd line{line_.Fd(), 0, 0};
  if (poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR))) lost_ = true;
}

std::string SerialLink::Name(const Peer&) const { return path_; }

}  // namespace client
