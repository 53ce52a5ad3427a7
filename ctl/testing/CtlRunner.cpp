// SPDX-License-Identifier: MIT
#include "ctl/testing/CtlRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/lab/Process.h"

// Runs the program under test as a child process and hands back what it printed. RunCtl builds the
// argument and environment lists, points the child's two output streams at unnamed temporary
// files, waits for the child to end and reads the files back. Before it returns, it passes the
// JSON the run produced to an external validator, so a schema mismatch fails the calling test even
// if that test never looks at the JSON. The helpers that return a HowToRun supply just the command
// placed in front of the program.
extern char** environ;

namespace ctltest {
namespace {

// Takes ownership of the descriptor and closes it. The rewind is needed because the child wrote
// through a duplicate that shares this file offset, which is left at the end of the text.
std::string ReadAll(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

int TemporaryFile() {
  char name[] = "/tmp/chronelctl-test-XXXXXX";
  const int fd = mkstemp(name);
  // The open descriptor keeps the file alive without its name, so nothing is left in /tmp however
  // the test ends.
  unlink(name);
  return fd;
}

// The JSON files a run wrote: standard output with --format json, and an
// apply report ending in .json.
bool WantsJson(const std::vector<std::string>& arguments) {
  // Both spellings count, "--format json" and "--format=json"; a trailing "--format" with no value
  // does not.
  const auto json = std::find(arguments.begin(), arguments.end(), "--format");
  return (json != arguments.end() && json + 1 != arguments.end() && json[1] == "json") ||
         std::find(arguments.begin(), arguments.end(), "--format=json") != arguments.end();
}

std::string JsonReport(const std::vector<std::string>& arguments) {
  const auto report = std::find(arguments.begin(), arguments.end(), "--report");
  if (report == arguments.end() || report + 1 == arguments.end() || !report[1].ends_with(".json")) return "";
  return report[1];
}

// Every JSON chronelctl prints in a test must hold to the documented schema
// of its output; a test fails where it does not.
void ExpectValidJson(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{JSON_VALIDATOR_PATH, JSON_SCHEMA_PATH, path};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const lab::CommandResult check = lab::RunCommand(argv);
  EXPECT_EQ(check.exitCode, 0) << "chronelctl's JSON does not hold to its schema: " << check.output;
}

void ValidateJson(const std::vector<std::string>& arguments, const CtlResult& result) {
  if (WantsJson(arguments) && !result.out.empty()) {
    char name[] = "/tmp/chronelctl-json-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) {
      const bool written = write(fd, result.out.data(), result.out.size()) == static_cast<ssize_t>(result.out.size());
      close(fd);
      if (written) ExpectValidJson(name, arguments);
      unlink(name);
    }
  }
  if (const std::string report = JsonReport(arguments); !report.empty() && access(report.c_str(), R_OK) == 0) {
    ExpectValidJson(report, arguments);
  }
}

}  // namespace

// With exceptions turned off, text that does not parse gives a discarded value instead of a throw.
nlohmann::json CtlResult::Json() const { return nlohmann::json::parse(out, nullptr, false); }

std::string ProgramPath() {
  const char* other = std::getenv("CHRONELCTL_UNDER_TEST");
  // A variable that is set but empty counts as unset.
  return other != nullptr && *other != '\0' ? other : CHRONELCTL_PATH;
}

HowToRun Isolated() { return {{"/usr/bin/unshare", "--net", "--map-root-user", "--"}, {}}; }

HowToRun AsNobody() { return {{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}, {}}; }

bool NobodyCanRun() {
  const CtlResult result = RunCtl({"--version"}, AsNobody());
  return result.exitCode == 0;
}

CtlResult RunCtl(const std::vector<std::string>& arguments, const HowToRun& how) {
  std::vector<std::string> argv = how.prefix;
  argv.push_back(ProgramPath());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = how.environment;
  // The inherited entries follow the extra ones, so a lookup that takes the first match sees the
  // extra value.
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> rawEnvironment;
  for (std::string& entry : environment) rawEnvironment.push_back(entry.data());
  rawEnvironment.push_back(nullptr);
  std::vector<char*> raw;
  for (std::string& argument : argv) raw.push_back(argument.data());
  // The raw pointers point into the strings of argv and environment, so neither vector may change
  // until the spawn is done.
  raw.push_back(nullptr);

  const int out = TemporaryFile(), err = TemporaryFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  pid_t pid = -1;
  CtlResult result;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), rawEnvironment.data()) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same value that stays when the spawn fails.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  ValidateJson(arguments, result);
  return result;
}

int Received(const std::vector<std::string>& log, const std::string& device, const std::string& hexPrefix) {
  int count = 0;
  const std::string needle = "> " + device + ":23 | " + hexPrefix;
  for (const std::string& line : log) count += line.find(" rx ") != std::string::npos && line.find(needle) != std::string::npos;
  return count;
}

}  // namespace ctltest
