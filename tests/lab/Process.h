// SPDX-License-Identifier: MIT
#pragma once
// Child processes for tests: run a command to its end, or start one that
// keeps running (the simulator) and read what it prints.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace lab {

struct CommandResult {
  int exitCode = -1;   // -1 when it could not be run or was killed by a signal
  std::string output;  // standard output and standard error together
};

// Runs argv[0] (looked up in PATH) with the arguments and waits for its end.
CommandResult RunCommand(const std::vector<std::string>& argv);

// A running child whose standard output is read line by line.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // stops the child (SIGTERM, then SIGKILL) if still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv, std::string* error);

  // The next line the child prints, or false when none comes within `timeout`
  // (the child stays running) or its output has ended.
  bool ReadLine(std::string* line, std::chrono::milliseconds timeout);

  // Sends SIGTERM and waits for the end; gives the exit code (-1: killed).
  int Stop();
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

}  // namespace lab
