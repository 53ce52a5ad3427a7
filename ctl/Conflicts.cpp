// SPDX-License-Identifier: MIT
#include "ctl/Conflicts.h"

#include <map>
#include <set>

#include "client/UdpLink.h"

namespace ctl {

namespace {

using MacsBySource = std::map<client::Ipv4, std::set<client::Mac>>;  // in address order, for a stable text

std::vector<std::string> Names(const MacsBySource& macsBySource) {
  std::vector<std::string> names;
  for (const auto& [source, macs] : macsBySource) {
    if (macs.empty()) names.push_back(client::FormatIpv4(source));
    for (const client::Mac& mac : macs) names.push_back(client::FormatIpv4(source) + " (" + protocol::FormatMac(mac) + ")");
  }
  return names;
}

template <typename Wanted>
std::vector<std::string> DevicesOf(const std::vector<InventoryEntry>& inventory, Wanted wanted) {
  MacsBySource macsBySource;
  for (const InventoryEntry& entry : inventory) {
    if (!wanted(entry)) continue;
    std::set<client::Mac>& macs = macsBySource[entry.answer.source];
    if (entry.mac) macs.insert(*entry.mac);
  }
  return Names(macsBySource);
}

}  // namespace

std::vector<std::string> Claimants(const std::vector<InventoryEntry>& inventory, client::Ipv4 address) {
  return DevicesOf(inventory, [address](const InventoryEntry& entry) { return entry.answer.device == address; });
}

std::vector<std::string> DevicesAnsweringFrom(const std::vector<InventoryEntry>& inventory, client::Ipv4 source) {
  return DevicesOf(inventory, [source](const InventoryEntry& entry) { return entry.answer.source == source; });
}

std::vector<bool> ConflictFlags(const std::vector<InventoryEntry>& inventory) {
  std::map<client::Ipv4, bool> conflicted;
  for (const InventoryEntry& entry : inventory) {
    if (!conflicted.contains(entry.answer.device)) {
      conflicted[entry.answer.device] = Claimants(inventory, entry.answer.device).size() > 1;
    }
  }
  std::vector<bool> flags;
  for (const InventoryEntry& entry : inventory) flags.push_back(conflicted[entry.answer.device]);
  return flags;
}

}  // namespace ctl
