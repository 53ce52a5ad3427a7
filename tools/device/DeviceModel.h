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

constexpr protocol::Ipv4 LIMITED_BROADCAST = 0xFFFFFFFFu;

// What a device has when only its address is given: static, a /24 mask, the
// first host of its /24 as gateway and a locally administered MAC built from
// the address (02 00 a b c d), so every run gives the same MAC.
protocol::Settings DefaultSettingsFor(protocol::Ipv4 address);

// What a device runs with since it last started: the address it answers
// on, and the mask (which makes its subnet broadcast) and gateway beside it.
struct LiveSettings {
  protocol::Ipv4 address = 0;
  protocol::Ipv4 mask = 0;
  protocol::Ipv4 gateway = 0;
  bool operator==(const LiveSettings&) const = default;
};

// A device as the simulator plays it. Its stored settings are what a query
// reports; a setting it takes is stored at once, or (a change it
// acknowledges as restart-required) held in `awaitingRestart` and reported
// only after the restart. It answers with `live` until it restarts: then a
// static device runs with its stored address, mask and gateway; a device in
// DHCP mode is given its lease again, so it keeps what it runs with.
struct SimulatedDevice {
  LiveSettings live;
  protocol::Settings settings;
  std::optional<protocol::Settings> awaitingRestart;
  protocol::Settings factory;

  // The address it started on: names the device for the faults and the log
  // for its whole run, wherever a restart moves it.
  protocol::Ipv4 Identity() const { return factory.address; }
  // What it would run with after a restart.
  LiveSettings NextLive() const;
  // Whether a restart would change what it runs with or reports.
  bool HasPendingSettings() const { return awaitingRestart || NextLive() != live; }
  // Takes what awaited the restart and runs with it.
  void Restart();
};

SimulatedDevice MakeDevice(const protocol::Settings& factorySettings);

class DeviceTable {
 public:
  // False (and nothing added) when a device already answers on that address.
  bool Add(const SimulatedDevice& device);

  std::size_t Size() const { return devices_.size(); }
  SimulatedDevice& At(std::size_t index) { return devices_[index]; }
  const SimulatedDevice& At(std::size_t index) const { return devices_[index]; }

  // The devices a datagram sent to `destination` reaches: every device for
  // 255.255.255.255, the devices on a unicast address (two, when a restart
  // moved one onto another's), the devices whose subnet broadcast it is;
  // none otherwise.
  std::vector<std::size_t> Reached(protocol::Ipv4 destination) const;

  // Restarts device `index` (SimulatedDevice::Restart) and finds it on the
  // address it runs with afterwards.
  void Restart(std::size_t index);

 private:
  std::vector<SimulatedDevice> devices_;
  std::unordered_multimap<protocol::Ipv4, std::size_t> byAddress_;
};

}  // namespace device
