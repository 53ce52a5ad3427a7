// SPDX-License-Identifier: MIT
#include "tests/lab/LabNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace lab {
namespace {

constexpr int LAB_UNAVAILABLE = 77;  // lab.sh's exit status when it cannot run here

std::string FromEnvironment(const char* name, const char* fallback) {
  // A variable that is set but empty counts as unset, so the fallback applies in both cases.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Unique per process and per lab within it, short enough for namespace names.
std::string NewLabName() {
  // The counter is atomic, so labs created from different threads still get distinct names:
  // process 4321 yields cht4321x0, then cht4321x1.
  static std::atomic<int> next{0};
  return "cht" + std::to_string(getpid()) + "x" + std::to_string(next++);
}

}  // namespace

std::string DeviceAddress(int index) {
  const std::uint32_t value = ((198u << 24) | (18u << 16) | 10u) + static_cast<std::uint32_t>(index);
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 255) + "." +
         std::to_string((value >> 8) & 255) + "." + std::to_string(value & 255);
}

std::string SimulatorPath() { return FromEnvironment("CHRONEL_DEVICE_BIN", CHRONEL_DEVICE_PATH); }

std::string LabScriptPath() {
  return FromEnvironment("CHRONEL_SOURCE_DIR", CHRONEL_SOURCE_PATH) + "/tests/lab/lab.sh";
}

NamespaceScope::NamespaceScope(const std::string& namespaceName, std::string* error) {
  const std::string path = "/var/run/netns/" + namespaceName;
  const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A network namespace belongs to a thread, and setns moves only the calling one. The scope must
  // therefore be destroyed on the thread that created it. Sockets opened meanwhile stay in the
  // entered namespace after the scope ends.
  const int own = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (target >= 0 && own >= 0 && setns(target, CLONE_NEWNET) == 0) {
    previous_ = own;
  } else {
    if (error != nullptr) *error = "cannot enter namespace " + namespaceName + ": " + std::strerror(errno);
    if (own >= 0) close(own);
  }
  if (target >= 0) close(target);
}

NamespaceScope::NamespaceScope(NamespaceScope&& other) noexcept : previous_(other.previous_) {
  // Without this, the moved-from object's destructor would switch the thread back too early and
  // close the same descriptor twice.
  other.previous_ = -1;
}

NamespaceScope::~NamespaceScope() {
  if (previous_ < 0) return;
  setns(previous_, CLONE_NEWNET);
  close(previous_);
}

bool Simulator::Start(const std::vector<std::string>& args, const std::string& namespaceName,
                      std::chrono::milliseconds timeout) {
  std::vector<std::string> argv;
  // With no namespace given, the simulator runs in the caller's own, which is enough for a pty.
  if (!namespaceName.empty()) argv = {"ip", "netns", "exec", namespaceName};
  argv.push_back(SimulatorPath());
  argv.insert(argv.end(), args.begin(), args.end());
  if (!process_.Start(argv, &error_)) return false;
  // The first output line is the sign that the simulator is up. A process that stays silent until
  // the timeout is stopped here, so a failed start leaves none running.
  if (!process_.ReadLine(&firstLine_, timeout)) {
    const int code = process_.Stop();
    error_ = "chronel-device did not start (exit code " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

int Simulator::Stop() { return process_.Stop(); }

std::uint16_t Simulator::Port() const {
  // "listening on 198.18.0.0:23 (3 devices)"
  const std::size_t colon = firstLine_.rfind(':');
  // atoi stops at the space after the digits, so the sample line gives 23. A line without a colon,
  // such as a pty path, gives 0.
  return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(firstLine_.c_str() + colon + 1));
}

LabNetwork::LabNetwork(int deviceCount, const std::string& impairment)
    : name_(NewLabName()), deviceCount_(deviceCount) {
  // Labs of test processes that died without tearing down go first.
  RunCommand({LabScriptPath(), "prune"});
  std::vector<std::string> upCommand{LabScriptPath(), "up", "--name", name_, "--devices", std::to_string(deviceCount)};
  // The impairment stays a single argument even though it contains spaces, as in "loss 30%
  // duplicate 50%".
  if (!impairment.empty()) upCommand.insert(upCommand.end(), {"--impair", impairment});
  const CommandResult up = RunCommand(upCommand);
  if (up.exitCode == 0) {
    status_ = Status::Ready;
  } else {
    // Exit status 77 means this machine cannot host a lab; any other nonzero status is a real
    // failure.
    status_ = up.exitCode == LAB_UNAVAILABLE ? Status::Unavailable : Status::Failed;
    error_ = "lab not available: " + up.output;
    return;
  }
  logPath_ = "/tmp/" + name_ + "-device.log";
}

LabNetwork::~LabNetwork() {
  StopSimulator();
  // A failed "up" may have left parts of the lab behind, so "down" runs for Failed as well as
  // Ready.
  if (status_ != Status::Unavailable) RunCommand({LabScriptPath(), "down", "--name", name_});
  if (!logPath_.empty()) std::remove(logPath_.c_str());
}

bool LabNetwork::StartSimulator(const std::vector<std::string>& extraArgs, std::uint16_t port) {
  if (status_ != Status::Ready) return false;
  std::vector<std::string> args = {"--devices", DeviceAddress(0) + "-" + DeviceAddress(deviceCount_ - 1),
                                   "--port", std::to_string(port), "--log", logPath_};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  if (!simulator_.Start(args, DeviceNamespace())) {
    error_ = simulator_.Error();
    return false;
  }
  return true;
}

int LabNetwork::StopSimulator() { return simulator_.Stop(); }

std::vector<std::string> LabNetwork::SimulatorLog() const {
  std::vector<std::string> lines;
  std::ifstream in(logPath_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The caller must keep the returned scope in a variable; a discarded one switches back at once.
NamespaceScope LabNetwork::EnterHost(std::string* error) const { return NamespaceScope(HostNamespace(), error); }

NamespaceScope LabNetwork::EnterDevice(std::string* error) const {
  return NamespaceScope(DeviceNamespace(), error);
}

}  // namespace lab
