// SPDX-License-Identifier: MIT
#pragma once
// The devices as one whole, seen from a front end: the bytes that reached a
// device go in, the transmissions it answers with come out. Front ends (UDP,
// serial line) only move bytes and keep time.

#include <functional>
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
  std::vector<Transmission> Answer(std::size_t index, const protocol::Bytes& frame);

  // Called with the device's index whenever a device takes a setting (its
  // own answer is success, whatever a fault then makes of it): stored at
  // once, or kept for its restart.
  void OnSettingTaken(std::function<void(std::size_t)> taken) { settingTaken_ = std::move(taken); }

 private:
  DeviceTable devices_;
  std::vector<FaultRule> faults_;
  std::function<void(std::size_t)> settingTaken_;
};

}  // namespace device
