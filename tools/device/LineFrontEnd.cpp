// SPDX-License-Identifier: MIT
#include "tools/device/LineFrontEnd.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace device {
namespace {
// Plays device 0 over a byte stream. After OpenPty or OpenTty, OnReadable is to be called when
// Fd() has input: the bytes go through the assembler, each finished frame is logged and answered
// by the simulator, and the replies reach Write through the scheduler after their delay. Scheduled
// replies hold a pointer to this object, so it must outlive them.
constexpr const char* LINE = "line";
constexpr int WRITE_WAIT_MS = 1000;

bool MakeRaw(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  cfmakeraw(&mode);
  return tcsetattr(fd, TCSANOW, &mode) == 0;
}
}  // namespace

LineFrontEnd::LineFrontEnd(Simulator& simulator, Scheduler& scheduler, FrameLog& log)
    : simulator_(simulator), scheduler_(scheduler), log_(log) {}

LineFrontEnd::~LineFrontEnd() {
  if (heldSlave_ >= 0) close(heldSlave_);
  if (fd_ >= 0) close(fd_);
}

posix::Result<std::string> LineFrontEnd::OpenPty() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* name = nullptr;
  // The slave can be opened once grantpt and unlockpt have succeeded, hence the order. On failure
  // fd_ stays set and the destructor closes it.
  if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 || (name = ptsname(fd_)) == nullptr) {
    return posix::Failed{std::string("cannot create a pty: ") + std::strerror(errno)};
  }
  // ptsname may return a static buffer, so the path is copied before a later call can overwrite
  // it.
  const std::string slavePath = name;
  heldSlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Raw from the start: no echo of the tool's frames back to it, no CR LF mangling.
  if (heldSlave_ < 0 || !MakeRaw(heldSlave_)) {
    return posix::Failed{"cannot set up the pty " + slavePath + ": " + std::strerror(errno)};
  }
  return slavePath;
}

posix::Status LineFrontEnd::OpenTty(const std::string& path, unsigned baud) {
  const posix::SerialLineProblem problem = line_.Open(path, baud);
  if (problem != posix::SerialLineProblem::None) {
    return posix::Failed{"cannot open the serial line " + path + ": " + line_.FailureText(problem)};
  }
  return posix::Done{};
}

bool LineFrontEnd::OnReadable() {
  std::uint8_t buffer[512];
  const ssize_t count = read(Fd(), buffer, sizeof buffer);
  // An interrupted or empty read keeps the line in use; end of file or another error reports it as
  // gone.
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;
  const protocol::Bytes bytes(buffer, buffer + count);
  for (const protocol::Bytes& frame : assembler_.PushAll(bytes)) {
    log_.Received(LINE, LINE, frame);
    for (Transmission& t : simulator_.Answer(0, frame)) {
      scheduler_.After(t.delay, [this, bytes = std::move(t.bytes)] { Write(bytes); });
    }
  }
  return true;
}

void LineFrontEnd::Write(const protocol::Bytes& bytes) {
  log_.Sent(LINE, LINE, bytes);  // before it leaves, so whoever has the answer finds it in the log
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(Fd(), bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // A given line is non-blocking: a full line is waited for, a while.
    if (written < 0 && errno == EAGAIN) {
      pollfd writable{Fd(), POLLOUT, 0};
      // Each wait lasts up to WRITE_WAIT_MS; after a timeout the rest of this reply is dropped, so
      // a stalled reader does not block the simulator for good.
      if (poll(&writable, 1, WRITE_WAIT_MS) == 1) continue;
      return;
    }
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace device
