// SPDX-License-Identifier: MIT
#pragma once
// The simulator's command line.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "posix/LineSpeed.h"
#include "posix/Result.h"
#include "protocol/Frame.h"
#include "tools/device/DeviceModel.h"
#include "tools/device/Faults.h"

namespace device {

struct Options {
  std::vector<protocol::Settings> devices;  // in the order given; at least one
  protocol::Ipv4 bindAddress = 0;                 // 0.0.0.0: every local address, broadcasts included
  std::uint16_t port = protocol::DEVICE_UDP_PORT;
  bool pty = false;        // play the first device on a new pty pair
  std::string serialPath;  // or on this serial line
  unsigned serialBaud = posix::DEFAULT_LINE_BAUD;
  std::string logTarget;   // empty: no log; "-": standard output
  std::vector<FaultRule> faults;
  // A device restarts this long after the last setting it took; without it
  // only SIGHUP restarts devices.
  std::optional<std::chrono::milliseconds> restartAfter;
  bool assignAddresses = false;  // add a restarted device's new address to the interface
  bool help = false;
  bool version = false;
};

// Largest device count one run plays (a /16 worth of addresses).
constexpr std::size_t MAX_DEVICES = 65536;
// Longest --restart-after: an hour.
constexpr std::chrono::milliseconds MAX_RESTART_AFTER{3'600'000};

// The options, or a failure that says why.
posix::Result<Options> ParseOptions(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

}  // namespace device
