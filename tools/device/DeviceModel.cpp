// SPDX-License-Identifier: MIT
#include "tools/device/DeviceModel.h"

#include <algorithm>

namespace device {

// Models simulated devices and the table that finds them by address. Each device keeps its live
// values apart from its stored settings, and a restart carries the stored or awaiting ones over to
// live. The table indexes devices by live address, so a restart that may move a device has to go
// through DeviceTable::Restart, or the index goes stale.
protocol::Settings DefaultSettingsFor(protocol::Ipv4 address) {
  protocol::Settings s;
  s.mode = protocol::AddressMode::Static;
  s.address = address;
  s.mask = 0xFFFFFF00u;
  s.gateway = (address & 0xFFFFFF00u) | 1u;
  s.mac = {0x02, 0x00, static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
           static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  return s;
}

LiveSettings SimulatedDevice::NextLive() const {
  const protocol::Settings& next = awaitingRestart ? *awaitingRestart : settings;
  if (next.mode == protocol::AddressMode::Dhcp) return live;
  return LiveSettings{next.address, next.mask, next.gateway};
}

void SimulatedDevice::Restart() {
  live = NextLive();
  if (awaitingRestart) settings = *awaitingRestart;
  // Cleared last, because NextLive and the line above both read it.
  awaitingRestart.reset();
}

SimulatedDevice MakeDevice(const protocol::Settings& factorySettings) {
  const LiveSettings live{factorySettings.address, factorySettings.mask, factorySettings.gateway};
  return SimulatedDevice{live, factorySettings, std::nullopt, factorySettings};
}

bool DeviceTable::Add(const SimulatedDevice& device) {
  if (byAddress_.count(device.live.address) != 0) return false;
  // The position is taken before push_back, so it is the index the new device is about to get.
  byAddress_.emplace(device.live.address, devices_.size());
  devices_.push_back(device);
  return true;
}

std::vector<std::size_t> DeviceTable::Reached(protocol::Ipv4 destination) const {
  std::vector<std::size_t> reached;
  const auto [first, last] = byAddress_.equal_range(destination);
  for (auto it = first; it != last; ++it) reached.push_back(it->second);
  if (!reached.empty()) {
    // Entries with equal keys come out of the hash map in no set order, so sorting keeps the
    // result in table order.
    std::sort(reached.begin(), reached.end());
    return reached;
  }
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const LiveSettings& live = devices_[i].live;
    if (destination == LIMITED_BROADCAST || destination == (live.address | ~live.mask)) reached.push_back(i);
  }
  return reached;
}

void DeviceTable::Restart(std::size_t index) {
  SimulatedDevice& device = devices_[index];
  const protocol::Ipv4 before = device.live.address;
  device.Restart();
  if (device.live.address == before) return;
  const auto [first, last] = byAddress_.equal_range(before);
  for (auto it = first; it != last; ++it) {
    // Another device may share the old address, so only the entry holding this index is erased.
    if (it->second == index) {
      byAddress_.erase(it);
      break;
    }
  }
  byAddress_.emplace(device.live.address, index);
}

}  // namespace device
