// SPDX-License-Identifier: MIT
#pragma once
// The simulated devices: each one's network settings, the factory settings a
// reset returns to, and the table that finds which devices a datagram is for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/Settings.h"

namespace device {

// Settings, addresses and MACs are the wire's (protocol/Settings.h).
using protocol::Ipv4;
using protocol::Mac;
using protocol::AddressMode;
using DeviceSettings = protocol::Settings;
using protocol::ParseIpv4;
using protocol::FormatIpv4;
using protocol::ParseMac;
using protocol::FormatMac;
using protocol::IsContiguousMask;

constexpr Ipv4 LIMITED_BROADCAST = 0xFFFFFFFFu;

// What a device has when only its address is given: static, a /24 mask, the
// first host of its /24 as gateway and a locally administered MAC built from
// the address (02 00 a b c d), so every run gives the same MAC.
DeviceSettings DefaultSettingsFor(Ipv4 address);

// A device as the simulator plays it. It answers on `liveAddress` for its
// whole run: a new address it is given is stored and reported, and (as on
// the real thing) takes effect only after a restart, which never comes here.
struct SimulatedDevice {
  Ipv4 liveAddress = 0;
  DeviceSettings settings;
  DeviceSettings factory;
};

SimulatedDevice MakeDevice(const DeviceSettings& factorySettings);


class DeviceTable {
 public:
  // False (and nothing added) when a device already answers on that address.
  bool Add(const SimulatedDevice& device);

  std::size_t Size() const { return devices_.size(); }
  SimulatedDevice& At(std::size_t index) { return devices_[index]; }
  const SimulatedDevice& At(std::size_t index) const { return devices_[index]; }

  // The devices a datagram sent to `destination` reaches: every device for
  // 255.255.255.255, the one device on a unicast address, the devices whose
  // subnet broadcast it is; none otherwise.
  std::vector<std::size_t> Reached(Ipv4 destination) const;

 private:
  std::vector<SimulatedDevice> devices_;
  std::unordered_map<Ipv4, std::size_t> byAddress_;
};

}  // namespace device
