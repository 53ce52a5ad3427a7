// SPDX-License-Identifier: MIT
#include "tools/device/DeviceModel.h"

#include <arpa/inet.h>

#include <cstdio>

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

std::optional<Ipv4> ParseIpv4(const std::string& text) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

std::string FormatIpv4(Ipv4 address) {
  char text[INET_ADDRSTRLEN];
  const in_addr raw{htonl(address)};
  inet_ntop(AF_INET, &raw, text, sizeof text);
  return text;
}

std::optional<Mac> ParseMac(const std::string& text) {
  Mac mac{};
  unsigned int part[6];
  char separators[5];
  char tail;
  const int fields = std::sscanf(text.c_str(), "%2x%c%2x%c%2x%c%2x%c%2x%c%2x%c", &part[0], &separators[0], &part[1],
                                 &separators[1], &part[2], &separators[2], &part[3], &separators[3], &part[4],
                                 &separators[4], &part[5], &tail);
  if (fields != 11 || text.size() != 17) return std::nullopt;
  for (char separator : separators) {
    if (separator != ':' && separator != '-') return std::nullopt;
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<std::uint8_t>(part[i]);
  return mac;
}

std::string FormatMac(const Mac& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return text;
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
