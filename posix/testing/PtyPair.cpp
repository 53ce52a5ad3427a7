// SPDX-License-Identifier: MIT
#include "posix/testing/PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace posix::testing {

// Creates a pseudo-terminal pair and plays the device at the far end of a serial line.
// Construction stops at the first step that fails and leaves the slave descriptor negative. The
// slave is made raw here, before a port under test opens it, so the line starts without echo or
// byte translation. Sending and receiving go through the master; settings, the input count and
// output filling go through the pair's own slave descriptor.
PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  slavePath_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return;
  struct stat status {};
  if (fstat(slave_, &status) == 0) slaveDevice_ = status.st_rdev;
  termios settings{};
  tcgetattr(slave_, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave_, TCSANOW, &settings);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::Send(const void* bytes, std::size_t count) const {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = write(master_, next, count);
    // An interrupted write is tried again, while another error ends the call with the rest unsent.
    // A partial write moves on by what was taken: 100 of 300 bytes leaves 200.
    if (put < 0 && errno != EINTR) return;
    if (put > 0) {
      next += put;
      count -= static_cast<std::size_t>(put);
    }
  }
}

std::string PtyPair::Receive(std::size_t count, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::string got;
  while (got.size() < count) {
    // Rounded up, so a remaining 0.4 ms still polls for 1 ms instead of counting as expired.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[256];
    // Reads no more than is still missing, so later bytes stay queued for the next call.
    const ssize_t n = read(master_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

int PtyPair::WaitingAtPort() const {
  int waiting = 0;
  ioctl(slave_, FIONREAD, &waiting);
  return waiting;
}


termios PtyPair::LineSettings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

void PtyPair::SetLineSettings(const termios& settings) { tcsetattr(slave_, TCSANOW, &settings); }

std::size_t PtyPair::FillPortOutput() {
  const std::string block(4096, 'f');
  std::size_t filled = 0;
  // The kernel moves bytes on to the far end's input in the background,
  // making room again a moment after a write was refused: full means no
  // room came for a while.
  for (;;) {
    const ssize_t put = write(slave_, block.data(), block.size());
    if (put > 0) {
      filled += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    pollfd fd{slave_, POLLOUT, 0};
    if (poll(&fd, 1, 200) <= 0) return filled;
  }
}

void PtyPair::HangUp() {
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  // Marks both as closed, so the destructor does not close descriptor numbers that may have been
  // reused.
  master_ = -1;
  slave_ = -1;
}

int PtyPair::DescriptorsOnSlave() const {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    struct stat status {};
    // stat follows the /proc link to the open device, and the number saved at construction
    // identifies the slave even after HangUp.
    if (stat(entry.path().c_str(), &status) == 0 && S_ISCHR(status.st_mode) && status.st_rdev == slaveDevice_) {
      ++count;
    }
  }
  return count;
}

}  // namespace posix::testing
