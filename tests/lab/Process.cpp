// SPDX-License-Identifier: MIT
#include "tests/lab/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lab {
namespace {

// Starts argv with stdout (and stderr too when `mergeErrors`) on a pipe;
// gives the pid and the pipe's read end. The child gets SIGTERM when the
// test process dies, so a crashed or sanitizer-halted test does not leave a
// simulator running. Between fork and exec only async-signal-safe calls.
pid_t Spawn(const std::vector<std::string>& argv, bool mergeErrors, int* readEnd, std::string* error) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent is already gone
    dup2(pipeFds[1], STDOUT_FILENO);
    if (mergeErrors) dup2(pipeFds[1], STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    *error = "cannot run " + argv[0] + ": " + std::strerror(errno);
    return -1;
  }
  *readEnd = pipeFds[0];
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  int out = -1;
  const pid_t pid = Spawn(argv, true, &out, &result.output);
  if (pid < 0) return result;
  char buffer[4096];
  for (ssize_t n; (n = read(out, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out);
  result.exitCode = WaitFor(pid);
  return result;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
  pid_ = Spawn(argv, false, &out_, error);
  return pid_ > 0;
}

bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
      *line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (out_ < 0 || left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[1024];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(out_);
      out_ = -1;
      return false;
    }
    buffered_.append(buffer, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Stop() {
  if (pid_ <= 0) return -1;
  // A child that does not end within a few seconds of SIGTERM is killed, so
  // a hung simulator cannot hang the test run too.
  const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  kill(pid_, SIGTERM);
  pollfd p{pidFd, POLLIN, 0};
  if (pidFd >= 0 && poll(&p, 1, 5000) == 0) kill(pid_, SIGKILL);
  if (pidFd >= 0) close(pidFd);
  const int code = WaitFor(pid_);
  pid_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
  return code;
}

}  // namespace lab
