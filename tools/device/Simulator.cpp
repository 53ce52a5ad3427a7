// SPDX-License-Identifier: MIT
#include "tools/device/Simulator.h"

#include "tools/device/CommandHandler.h"

namespace device {

Simulator::Simulator(DeviceTable devices, std::vector<FaultRule> faults)
    : devices_(std::move(devices)), faults_(std::move(faults)) {}

std::vector<Transmission> Simulator::Answer(std::size_t index, const protocol::Bytes& frame) {
  const auto command = protocol::ParseCommandFrame(frame);
  if (!command) return {};
  SimulatedDevice& device = devices_.At(index);
  // A setting deferred to a restart is checked against, and kept with, what
  // already waits for the restart; queries still report the stored settings.
  // A command carried out now is carried out on what waits as well, so the
  // restart does not undo it.
  const bool deferred = DefersToRestart(faults_, device.Identity(), command->code);
  SimulatedDevice later = device;
  if (device.awaitingRestart) later.settings = *device.awaitingRestart;
  auto reply = HandleCommand(deferred ? later : device, *command);
  if (!reply) return {};
  const bool taken = protocol::IsSettingCode(command->code) && reply->payload == protocol::Bytes{protocol::STATUS_SUCCESS};
  if (deferred && taken) {
    device.awaitingRestart = later.settings;
  } else if (!deferred && device.awaitingRestart) {
    HandleCommand(later, *command);
    device.awaitingRestart = later.settings;
  }
  if (taken && settingTaken_) settingTaken_(index);
  return Transmit(faults_, device.Identity(), command->code, std::move(*reply));
}

}  // namespace device
