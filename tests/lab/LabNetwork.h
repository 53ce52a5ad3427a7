// SPDX-License-Identifier: MIT
#pragma once
// Test support for the lab (tests/lab/lab.sh): bring a lab of N simulated
// devices up and down, start the simulator in its device namespace, and run
// code in its host namespace, where the tool's sockets must be created.
//
//   TEST(Search, ...) {
//     lab::LabNetwork lab(3);                      // 198.18.0.10 .. .12
//     CHRONEL_REQUIRE_LAB(lab);                    // skips without root
//     ASSERT_TRUE(lab.StartSimulator({"--fault", "none,cmd=0x10"}));
//     auto inHost = lab.EnterHost();               // this thread, until scope end
//     ... CUDPComm bound to lab::HOST_ADDRESS ...
//     EXPECT_THAT(lab.SimulatorLog(), ...);        // frame log lines
//   }
//
// A network namespace belongs to a thread. Sockets created by a thread in the
// host namespace stay there whichever thread uses them later, and threads
// started from it start there too; so entering the host namespace on the
// GUI (test) thread before opening a transport is all a test needs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/lab/Process.h"
#include "tests/lab/UdpTestClient.h"

namespace lab {

constexpr const char* HOST_ADDRESS = "198.18.0.1";

// The address of device `index` (0: 198.18.0.10, then up, past .255 into 198.18.1.x).
std::string DeviceAddress(int index);

// The simulator program in this build tree, and the lab script in the source tree.
std::string SimulatorPath();
std::string LabScriptPath();

// Moves the calling thread into a network namespace and back at scope end.
class NamespaceScope {
 public:
  NamespaceScope() = default;
  NamespaceScope(const std::string& namespaceName, std::string* error);
  ~NamespaceScope();
  NamespaceScope(NamespaceScope&& other) noexcept;
  NamespaceScope& operator=(NamespaceScope&&) = delete;
  NamespaceScope(const NamespaceScope&) = delete;
  NamespaceScope& operator=(const NamespaceScope&) = delete;

  bool Entered() const { return previous_ >= 0; }

 private:
  int previous_ = -1;  // the thread's own namespace, to return to
};

// chronel-device as a child process, anywhere (for example on a pty for the
// serial tests, or in the lab's device namespace).
class Simulator {
 public:
  // Starts it with these arguments (and, when `namespaceName` is given,
  // inside that namespace) and waits for its first line: "listening on
  // ADDRESS:PORT (N devices)" on UDP, the slave path with --pty.
  bool Start(const std::vector<std::string>& args, const std::string& namespaceName = "",
             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  int Stop();  // the simulator's exit code (0 after a clean stop)

  const std::string& FirstLine() const { return firstLine_; }
  std::uint16_t Port() const;  // the UDP port it answers on, from FirstLine()
  const std::string& Error() const { return error_; }

 private:
  ChildProcess process_;
  std::string firstLine_;
  std::string error_;
};

class LabNetwork {
 public:
  enum class Status { Ready, Unavailable, Failed };

  // Brings a lab with `deviceCount` device addresses up; see GetStatus().
  // `impairment` ("loss 10% duplicate 5%") makes its link lossy (lab.sh --impair).
  explicit LabNetwork(int deviceCount, const std::string& impairment = "");
  ~LabNetwork();  // stops the simulator and tears the lab down
  LabNetwork(const LabNetwork&) = delete;
  LabNetwork& operator=(const LabNetwork&) = delete;

  Status GetStatus() const { return status_; }
  const std::string& Error() const { return error_; }  // why not Ready

  const std::string& Name() const { return name_; }
  std::string HostNamespace() const { return name_ + "-host"; }
  std::string DeviceNamespace() const { return name_ + "-dev"; }
  int DeviceCount() const { return deviceCount_; }

  // Starts chronel-device in the device namespace playing every device of
  // the lab on `port`, logging every frame to SimulatorLogPath(), with the
  // extra arguments (faults, --device settings...). Waits until it listens.
  bool StartSimulator(const std::vector<std::string>& extraArgs = {}, std::uint16_t port = 23);
  int StopSimulator();
  const std::string& SimulatorLogPath() const { return logPath_; }
  std::vector<std::string> SimulatorLog() const;  // the log's lines so far

  // Moves the calling thread into the host (or device) namespace until the
  // returned scope ends. Check Entered() on the result.
  NamespaceScope EnterHost(std::string* error = nullptr) const;
  NamespaceScope EnterDevice(std::string* error = nullptr) const;

 private:
  Status status_ = Status::Failed;
  std::string error_;
  std::string name_;
  int deviceCount_ = 0;
  std::string logPath_;
  Simulator simulator_;
};

}  // namespace lab

// Skips the test when this machine cannot run the lab (no root, no ip netns)
// and fails it when the lab should have come up but did not.
#define CHRONEL_REQUIRE_LAB(network)                                                        \
  do {                                                                                  \
    if ((network).GetStatus() == ::lab::LabNetwork::Status::Unavailable)                    \
      GTEST_SKIP() << (network).Error();                                                    \
    ASSERT_EQ((network).GetStatus(), ::lab::LabNetwork::Status::Ready) << (network).Error();    \
  } while (false)
