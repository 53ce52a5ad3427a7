// SPDX-License-Identifier: MIT
#include "tools/device/RunLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace device {

posix::Result<int> OpenStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  const int fd = sigprocmask(SIG_BLOCK, &stops, nullptr) == 0 ? signalfd(-1, &stops, SFD_CLOEXEC) : -1;
  if (fd < 0) return posix::Failed{std::string("cannot watch for signals: ") + std::strerror(errno)};
  return fd;
}

bool RunLoop(int stopFd, int inputFd, const std::function<bool()>& onReadable, Scheduler& scheduler) {
  for (;;) {
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
    const int ready = poll(fds, 2, scheduler.TimeoutMs());
    if (ready < 0 && errno != EINTR) return false;
    if (fds[0].revents & POLLIN) return true;
    if ((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && !onReadable()) return false;
    scheduler.RunDue();
  }
}

}  // namespace device
