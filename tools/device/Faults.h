// SPDX-License-Identifier: MIT
#pragma once
// Faults a simulated device can be told to make, per device and/or per
// command, so the tool's handling of a bad link or a bad device can be tried.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/device/DeviceModel.h"
#include "posix/Result.h"
#include "tools/device/FrameCodec.h"

namespace device {

enum class FaultKind {
  NoReply,        // "none": the command is not answered
  Delay,          // "delay=MS": the reply goes out MS milliseconds late
  BadChecksum,    // "checksum": the checksum digits do not match
  Split,          // "split": the reply is cut in two datagrams (two writes on a line)
  Double,         // "double": the reply twice in one datagram
  Oversize,       // "oversize[=N]": the reply padded with zeros to N bytes (default 600)
  Fail,           // "fail": acknowledgements carry the failure status 1
  Status,         // "status=N": acknowledgements carry the status N
  Restart,        // "restart": a setting is kept for after a restart (not applied now) and is
                  // acknowledged with the restart-required code 0x04
};

struct FaultRule {
  FaultKind kind = FaultKind::NoReply;
  int value = 0;                        // delay ms, oversize length or status
  std::optional<protocol::Ipv4> device;           // only this device; any when empty
  std::optional<std::uint8_t> command;  // only this command code; any when empty
  std::optional<int> share;             // only this percentage of the devices; all when empty
};

// Reads "KIND[=VALUE][,dev=ADDRESS][,cmd=CODE][,share=PERCENT]" (CODE in
// decimal or 0x hex). A share picks the same devices on every run, spread
// over the address range, so a lab's late devices are not all neighbours.
// A bad text is a failure that says why.
posix::Result<FaultRule> ParseFaultRule(const std::string& text);

// Whether a "restart" rule covers this command of this device: the device
// then leaves its settings as they are and acknowledges with code 0x04.
bool DefersToRestart(const std::vector<FaultRule>& rules, protocol::Ipv4 device, std::uint8_t command);

// One piece of output: bytes to send after a delay.
struct Transmission {
  std::chrono::milliseconds delay{0};
  protocol::Bytes bytes;
};

// The transmissions that carry `reply` from `device` to the command `command`,
// after every matching rule has been applied (rules combine, e.g. a late
// reply with a bad checksum). Empty when a rule says not to answer.
std::vector<Transmission> Transmit(const std::vector<FaultRule>& rules, protocol::Ipv4 device, std::uint8_t command,
                                   protocol::FrameParts reply);

}  // namespace device
