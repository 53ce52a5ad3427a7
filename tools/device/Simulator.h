// SPDX-License-Identifier: MIT
#pragma once
// The devices as one whole, seen from a front end: the bytes that reached a
// device go in, the transmissions it answers with come out. Front ends (UDP,
// serial line) only move bytes and keep time.

#include <vector>

#include "tools/device/DeviceModel.h"
#include "tools/device/Faults.h"
#include "tools/device/FrameCodec.h"

namespace device {

class Simulator {
 public:
  Simulator(DeviceTable devices, std::vector<FaultRule> faults);

  DeviceTable& Devices() { return devices_; }

  // The answer of device `index` to one complete frame (as a FrameAssembler
  // gives it). Frames that are not valid commands, and codes the device does
  // not know, are not answered.
  std::vector<Transmission> Answer(std::size_t index, const Bytes& frame);

 private:
  DeviceTable devices_;
  std::vector<FaultRule> faults_;
};

}  // namespace device
