// SPDX-License-Identifier: MIT
#include "tools/device/RunLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace device {

// Blocks the stop and hangup signals so that they wait on a descriptor, then waits in one poll for
// that descriptor, the front end's input and the scheduler's next due time. After a wake-up the
// signal is looked at first, then the input, then work that is due, all on the calling thread, so
// the callbacks need no locking among themselves.
posix::Result<int> OpenSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  const int fd = sigprocmask(SIG_BLOCK, &signals, nullptr) == 0 ? signalfd(-1, &signals, SFD_CLOEXEC) : -1;
  if (fd < 0) return posix::Failed{std::string("cannot watch for signals: ") + std::strerror(errno)};
  return fd;
}

bool RunLoop(int signalFd, int inputFd, const std::function<bool()>& onReadable, Scheduler& scheduler,
             const std::function<void()>& onHangup) {
  for (;;) {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
    const int ready = poll(fds, 2, scheduler.TimeoutMs());
    if (ready < 0 && errno != EINTR) return false;
    if (fds[0].revents & POLLIN) {
      signalfd_siginfo signal{};
      if (read(signalFd, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal) && signal.ssi_signo == SIGHUP) {
        onHangup();
      } else {
        return true;
      }
    }
    // poll reports POLLERR and POLLHUP unasked. Passing them to the callback lets it end the loop;
    // ignored, they would make each poll return at once.
    if ((fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && !onReadable()) return false;
    scheduler.RunDue();
  }
}

}  // namespace device
