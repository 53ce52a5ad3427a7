// SPDX-License-Identifier: MIT
#include "ctl/Conflicts.h"

#include <algorithm>

#include "protocol/Settings.h"

namespace ctl {

namespace {

using MacsBySource = std::map<protocol::Ipv4, std::set<protocol::Mac>>;

// Gives one text per MAC, so a source with two MACs is named twice; a source with no known MAC
// gives its bare address. Map and set order keep the list the same whatever order the answers came
// in.
std::vector<std::string> Names(const MacsBySource& macsBySource) {
  std::vector<std::string> names;
  for (const auto& [source, macs] : macsBySource) {
    if (macs.empty()) names.push_back(protocol::FormatIpv4(source));
    for (const protocol::Mac& mac : macs) names.push_back(protocol::FormatIpv4(source) + " (" + protocol::FormatMac(mac) + ")");
  }
  return names;
}

// How many devices the texts of Names would name.
std::size_t Count(const MacsBySource& macsBySource) {
  std::size_t count = 0;
  // An empty set counts as one device, matching the bare address in Names: one source without a
  // MAC and another with two make 1 + 2 = 3.
  for (const auto& entry : macsBySource) count += std::max<std::size_t>(entry.second.size(), 1);
  return count;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

// Works in three passes: fill the maps, describe the conflicts, then flag the entries. The order
// matters, because AddressConflict and MacConflict read the maps the first pass fills.
Conflicts::Conflicts(const std::vector<InventoryEntry>& inventory) {
  for (const InventoryEntry& entry : inventory) {
    // Indexing creates the source's entry even when the answer has no MAC, so that device still
    // counts as a claimant. Repeated answers with the same source and MAC collapse into one.
    std::set<protocol::Mac>& claimed = claims_[entry.answer.device][entry.answer.source];
    std::set<protocol::Mac>& heard = macsBySource_[entry.answer.source];
    if (!entry.mac) continue;
    claimed.insert(*entry.mac);
    heard.insert(*entry.mac);
    sourcesByMac_[*entry.mac].insert(entry.answer.source);
  }
  std::set<protocol::Ipv4> sharedAddresses;
  for (const auto& [address, claimants] : claims_) {
    if (Count(claimants) < 2) continue;
    sharedAddresses.insert(address);
    descriptions_.push_back("address conflict: " + AddressConflict(address));
  }
  for (const auto& [mac, sources] : sourcesByMac_) {
    if (sources.size() > 1) descriptions_.push_back("MAC conflict: " + MacConflict(mac));
  }
  flags_.reserve(inventory.size());
  for (const InventoryEntry& entry : inventory) {
    // The lookup cannot fail, since the first pass recorded every MAC in the inventory. Flags are
    // pushed in inventory order, one per entry.
    const bool sharedMac = entry.mac && sourcesByMac_.at(*entry.mac).size() > 1;
    flags_.push_back(sharedAddresses.contains(entry.answer.device) || sharedMac);
  }
}

std::vector<std::string> Conflicts::Claimants(protocol::Ipv4 address) const {
  const auto found = claims_.find(address);
  return found == claims_.end() ? std::vector<std::string>{} : Names(found->second);
}

std::vector<std::string> Conflicts::DevicesAnsweringFrom(protocol::Ipv4 source) const {
  const auto found = macsBySource_.find(source);
  if (found == macsBySource_.end()) return {};
  // Wraps the one entry found in a map of its own so that Names can list it.
  return Names(MacsBySource{*found});
}

std::string Conflicts::AddressConflict(protocol::Ipv4 address) const {
  const auto found = claims_.find(address);
  // Uses the same threshold as the constructor, so an address with a single claimant yields an
  // empty text.
  if (found == claims_.end() || Count(found->second) < 2) return "";
  return protocol::FormatIpv4(address) + " is claimed by " + Joined(Names(found->second));
}

std::string Conflicts::MacConflict(const protocol::Mac& mac) const {
  const auto found = sourcesByMac_.find(mac);
  // Sources are a set, so a device heard twice from one address is no conflict; the MAC must come
  // from two different addresses.
  if (found == sourcesByMac_.end() || found->second.size() < 2) return "";
  std::vector<std::string> names;
  for (protocol::Ipv4 source : found->second) names.push_back(protocol::FormatIpv4(source));
  return protocol::FormatMac(mac) + " is claimed by " + Joined(names);
}

}  // namespace ctl
