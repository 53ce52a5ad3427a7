// SPDX-License-Identifier: MIT
#include "tools/device/DeviceModel.h"

namespace device {

DeviceSettings DefaultSettingsFor(Ipv4 address) {
  DeviceSettings s;
  s.mode = AddressMode::Static;
  s.address = address;
  s.mask = 0xFFFFFF00u;
  s.gateway = (address & 0xFFFFFF00u) | 1u;
  s.mac = {0x02, 0x00, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
           static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  return s;
}

SimulatedDevice MakeDevice(const DeviceSettings& factorySettings) {
  return SimulatedDevice{factorySettings.address, factorySettings, factorySettings};
}

bool DeviceTable::Add(const SimulatedDevice& device) {
  if (!byAddress_.emplace(device.liveAddress, devices_.size()).second) return false;
  devices_.push_back(device);
  return true;
}

std::vector<std::size_t> DeviceTable::Reached(Ipv4 destination) const {
  std::vector<std::size_t> reached;
  if (const auto found = byAddress_.find(destination); found != byAddress_.end()) {
    reached.push_back(found->second);
    return reached;
  }
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const SimulatedDevice& d = devices_[i];
    if (destination == LIMITED_BROADCAST || destination == (d.liveAddress | ~d.factory.mask)) reached.push_back(i);
  }
  return reached;
}

}  // namespace device
