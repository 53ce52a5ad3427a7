// SPDX-License-Identifier: MIT
#include "tools/device/Simulator.h"

#include "tools/device/CommandHandler.h"

namespace device {

Simulator::Simulator(DeviceTable devices, std::vector<FaultRule> faults)
    : devices_(std::move(devices)), faults_(std::move(faults)) {}

std::vector<Transmission> Simulator::Answer(std::size_t index, const Bytes& frame) {
  const auto command = ParseCommandFrame(frame);
  if (!command) return {};
  SimulatedDevice& device = devices_.At(index);
  // A setting deferred to a restart is checked and acknowledged, not applied.
  SimulatedDevice untouched = device;
  auto reply = HandleCommand(DefersToRestart(faults_, device.liveAddress, command->code) ? untouched : device, *command);
  if (!reply) return {};
  return Transmit(faults_, device.liveAddress, command->code, std::move(*reply));
}

}  // namespace device
