// SPDX-License-Identifier: MIT
// Which paths may be opened as a serial port, as a table of paths and what
// the operator is told about each.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "posix/SerialDevicePath.h"
#include "platform/comm/testing/PtyPair.h"

namespace {
using namespace posix;
namespace fs = std::filesystem;

// Links that lead to `target` from a world-writable directory and from a
// directory only root may change; removed again at the end.
class Links {
 public:
  explicit Links(const std::string& target) {
    const std::string tag = std::to_string(getpid());
    planted = "/dev/shm/chronel-planted-" + tag;
    trustedDirectory = "/run/chronel-links-" + tag;
    fs::create_symlink(target, planted);
    fs::create_directory(trustedDirectory);
    chmod(trustedDirectory.c_str(), 0755);
    trusted = trustedDirectory + "/port";
    fs::create_symlink(target, trusted);
  }
  ~Links() {
    std::error_code ignored;
    fs::remove(planted, ignored);
    fs::remove_all(trustedDirectory, ignored);
  }
  std::string planted, trustedDirectory, trusted;
};

TEST(SerialDevicePath, EachPathGetsItsVerdict) {
  platform::comm::testing::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  Links links(pty.SlavePath());
  const std::string missingWatchdogVerdict = fs::exists("/dev/watchdog") ? "not a serial port" : "no such port";
  struct Case {
    std::string path;
    std::string told;
  };
  const Case cases[] = {
      {pty.SlavePath(), "a serial port"},
      {links.trusted, "a serial port"},       // a link only root could have made
      {links.planted, "not a serial port"},   // a link anyone could have planted
      {"/dev/stdin", "not a serial port"},    // whatever this process reads from
      {"/dev/fd/0", "not a serial port"},
      {"/proc/self/fd/0", "not a serial port"},
      {"/dev/tty", "not a serial port"},      // the controlling terminal, whichever it is
      {"/dev/console", "not a serial port"},
      {"/dev/ptmx", "not a serial port"},
      {"/dev/null", "not a serial port"},
      {"/dev/shm", "not a serial port"},
      {"/dev/watchdog", missingWatchdogVerdict},
      {"/dev/ttyUSB9", "no such port"},
      {"/dev/chronel-no-such-port", "no such port"},
      {"/dev/pts/../chronel-no-such-port", "no such port"},
      {"ttyS0", "no such port"},              // not a path
      {"", "no such port"},
  };
  for (const Case& c : cases) {
    const SerialPathCheck check = CheckSerialDevicePath(c.path);
    EXPECT_EQ(SerialPathVerdictText(check.verdict), c.told) << c.path;
  }
  EXPECT_EQ(CheckSerialDevicePath(links.trusted).resolvedPath, pty.SlavePath());
}

TEST(SerialDevicePath, AUserWhoMayNotUseTheLineIsToldPermissionDenied) {
  platform::comm::testing::PtyPair pty;
  ASSERT_TRUE(pty.IsOpen());
  chmod(pty.SlavePath().c_str(), 0600);
  // Checked as an unprivileged user in a child process.
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const SerialPathVerdict verdict = CheckSerialDevicePath(pty.SlavePath()).verdict;
    _exit(verdict == SerialPathVerdict::PermissionDenied ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
