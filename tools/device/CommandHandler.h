// SPDX-License-Identifier: MIT
#pragma once
// What a device does with each command: the reply it gives and the change it
// makes to its settings.

#include <optional>

#include "tools/device/DeviceModel.h"
#include "tools/device/FrameCodec.h"

namespace device {

// Carries out the command on the device and gives its reply (same code), or
// nullopt for a code the device does not know. Values a device cannot take
// (a mode other than 0 or 1, the address 0.0.0.0 or one from 224 up, a mask
// that is not ones then zeros, a reset without its filler) leave the
// settings alone and are acknowledged with the failure status.
std::optional<protocol::FrameParts> HandleCommand(SimulatedDevice& device, const protocol::FrameParts& command);

}  // namespace device
