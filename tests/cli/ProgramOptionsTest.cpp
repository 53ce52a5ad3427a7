// SPDX-License-Identifier: MIT
// Every program's command line as a user meets it, with no display at all:
// --help and --version answer on standard output with status 0 (and never
// open a window), a bad option gives its reason on standard error and
// status 2, and Chronel without a display says what it needs and ends with 1.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chronel/Version.h"

namespace {

struct Outcome {
  int status = -1;  // -1: did not end normally
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with no display, no Qt platform chosen, from a fresh
// working folder (so a stray argument taken for a folder would show).
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
  const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return outcome;
}

struct Case {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  int status;
  std::string out;  // text standard output must hold ("": must be empty)
  std::string err;  // text standard error must hold ("": must be empty)
};

// Names the case in test output.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// "NAME VERSION" and a newline, as every program prints it for --version.
std::string VersionLine(const std::string& program) { return program + " " CHRONEL_VERSION "\n"; }

class ProgramOptions : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("chronel-options-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_P(ProgramOptions, AnswerAsDocumented) {
  const Case& c = GetParam();
  const Outcome outcome = RunProgram(c.program, c.args, folder_.string());
  EXPECT_EQ(outcome.status, c.status) << "stdout: " << outcome.out << "\nstderr: " << outcome.err;
  if (c.out.empty()) {
    EXPECT_EQ(outcome.out, "");
  } else {
    EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
  }
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
  }
  // Nothing was written into the working folder (no folder named after an option).
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramOptions,
    ::testing::Values(
        Case{"ChronelHelp", CHRONEL_APP_PATH, {"--help"}, 0, "--version", ""},
        Case{"ChronelVersion", CHRONEL_APP_PATH, {"--version"}, 0, VersionLine("Chronel"), ""},
        Case{"ChronelBadOption", CHRONEL_APP_PATH, {"--bogus"}, 2, "", "Unknown option 'bogus'"},
        Case{"ChronelArgument", CHRONEL_APP_PATH, {"extra"}, 2, "", "unexpected argument 'extra'"},
        Case{"ChronelWithoutDisplay", CHRONEL_APP_PATH, {}, 1, "", "needs a graphical display"},
        Case{"TourHelp", CHRONEL_TOUR_PATH, {"--help"}, 0, "--offline", ""},
        Case{"TourVersion", CHRONEL_TOUR_PATH, {"--version"}, 0, VersionLine("chronel-tour"), ""},
        Case{"TourBadOption", CHRONEL_TOUR_PATH, {"--bogus"}, 2, "", "Unknown option 'bogus'"},
        Case{"TourBadCount", CHRONEL_TOUR_PATH, {"--devices", "many"}, 2, "", "bad --devices 'many'"},
        Case{"TourMissingValue", CHRONEL_TOUR_PATH, {"--out"}, 2, "", "Missing value after '--out'"},
        Case{"ScreenshotsHelp", CHRONEL_SCREENSHOTS_PATH, {"--help"}, 0, "OUTPUT_DIR", ""},
        Case{"ScreenshotsVersion", CHRONEL_SCREENSHOTS_PATH, {"--version"}, 0,
             VersionLine("chronel-screenshots"), ""},
        Case{"ScreenshotsNoFolder", CHRONEL_SCREENSHOTS_PATH, {}, 2, "", "OUTPUT_DIR is missing"},
        Case{"ScreenshotsTwoFolders", CHRONEL_SCREENSHOTS_PATH, {"a", "b"}, 2, "", "unexpected argument 'b'"},
        Case{"DeviceHelp", CHRONEL_DEVICE_PATH, {"--help"}, 0, "--fault", ""},
        Case{"DeviceVersion", CHRONEL_DEVICE_PATH, {"--version"}, 0, VersionLine("chronel-device"), ""},
        Case{"DeviceBadOption", CHRONEL_DEVICE_PATH, {"--bogus"}, 2, "", "unknown option '--bogus'"},
        // -v is the version for every program, as --version is.
        Case{"ChronelShortVersion", CHRONEL_APP_PATH, {"-v"}, 0, VersionLine("Chronel"), ""},
        Case{"DeviceShortVersion", CHRONEL_DEVICE_PATH, {"-v"}, 0, VersionLine("chronel-device"), ""},
        Case{"CtlVersion", CHRONELCTL_PATH, {"--version"}, 0, VersionLine("chronelctl"), ""},
        Case{"CtlShortVersion", CHRONELCTL_PATH, {"-v"}, 0, VersionLine("chronelctl"), ""},
        Case{"CtlHelp", CHRONELCTL_PATH, {"--help"}, 0, "-v,--version", ""}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
