// SPDX-License-Identifier: MIT
#pragma once
// Two devices that claim one address, a common commissioning mistake, found
// in what a search heard. A device's claim is the address its search answer
// carries; devices are told apart by the address the answer came from and,
// when it was heard, their MAC. One device heard from several local
// addresses, or heard twice, is still one device.

#include <string>
#include <vector>

#include "ctl/Inventory.h"

namespace ctl {

// The devices that claim `address`, one text each: "198.18.0.10", or with
// its MAC "198.18.0.10 (02:00:C6:12:00:0A)". More than one is a conflict.
std::vector<std::string> Claimants(const std::vector<InventoryEntry>& inventory, client::Ipv4 address);

// The devices heard answering from `source`, told apart by their MACs
// ("198.18.0.10 (02:00:C6:12:00:0A)"); one text when no two MACs differ.
std::vector<std::string> DevicesAnsweringFrom(const std::vector<InventoryEntry>& inventory, client::Ipv4 source);

// Per inventory entry: whether some other device claims its address too.
std::vector<bool> ConflictFlags(const std::vector<InventoryEntry>& inventory);

}  // namespace ctl
