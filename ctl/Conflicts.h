// SPDX-License-Identifier: MIT
#pragma once
// Two devices that claim one address, or one MAC, a common commissioning
// mistake, found in what a search heard. A device's claim is the address
// its search answer carries; devices are told apart by the address the
// answer came from and, when it was heard, their MAC. One device heard from
// several local addresses, or heard twice, is still one device. A MAC heard
// from two addresses is two devices that share it (a clone, or a mistake
// at the factory): a change by that MAC could reach either.
//
// The map is built in one pass over the inventory, so that a search heard
// by tens of thousands of answers (many devices, or one device that floods
// the search with made-up claims) is judged as fast as it was heard.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ctl/Inventory.h"

namespace ctl {

class Conflicts {
 public:
  explicit Conflicts(const std::vector<InventoryEntry>& inventory);

  // The devices that claim `address`, one text each: "198.18.0.10", or with
  // its MAC "198.18.0.10 (02:00:C6:12:00:0A)". More than one is a conflict.
  std::vector<std::string> Claimants(protocol::Ipv4 address) const;

  // The devices heard answering from `source`, told apart by their MACs
  // ("198.18.0.10 (02:00:C6:12:00:0A)"); one text when no two MACs differ.
  std::vector<std::string> DevicesAnsweringFrom(protocol::Ipv4 source) const;

  // "198.18.0.50 is claimed by 198.18.0.10, 198.18.0.11 (02:00:C6:12:00:0B)"
  // when more than one device claims `address`; empty when at most one does.
  std::string AddressConflict(protocol::Ipv4 address) const;
  // "02:00:C6:12:00:0A is claimed by 198.18.0.10, 198.18.0.11" when `mac`
  // was heard answering from more than one address; empty otherwise.
  std::string MacConflict(const protocol::Mac& mac) const;

  // Per inventory entry, in its order: whether another device claims its
  // address or its MAC too.
  const std::vector<bool>& Flags() const { return flags_; }

  // One line per conflict, for standard error: "address conflict:
  // 198.18.0.10 is claimed by 198.18.0.10, 198.18.0.11", "MAC conflict:
  // 02:00:C6:12:00:0A is claimed by 198.18.0.10, 198.18.0.11". Empty when
  // there is none.
  const std::vector<std::string>& Descriptions() const { return descriptions_; }

 private:
  using MacsBySource = std::map<protocol::Ipv4, std::set<protocol::Mac>>;  // in address order, for a stable text

  std::map<protocol::Ipv4, MacsBySource> claims_;          // claimed address -> who claims it
  MacsBySource macsBySource_;                             // source -> the MACs heard from it
  std::map<protocol::Mac, std::set<protocol::Ipv4>> sourcesByMac_;
  std::vector<bool> flags_;
  std::vector<std::string> descriptions_;
};

}  // namespace ctl
