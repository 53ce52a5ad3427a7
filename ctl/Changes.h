// SPDX-License-Identifier: MIT
#pragma once
// The settings a command or a plan row asks for, the configuration commands
// that bring a device there, and how a change is judged after the device
// acknowledged it and its settings were read back.

#include <optional>
#include <string>
#include <vector>

#include "client/Client.h"

namespace ctl {

struct Wanted {
  std::optional<protocol::AddressMode> mode;
  std::optional<protocol::Ipv4> ip;
  std::optional<protocol::Ipv4> mask;
  std::optional<protocol::Ipv4> gateway;
  bool Empty() const { return !mode && !ip && !mask && !gateway; }
};

// Whether a device can take what is wanted, checked before anything is sent:
// the address and the gateway each an address a host can have, the mask
// contiguous with room for hosts, and with the mask given too, neither the
// address nor the gateway the subnet's own or its broadcast address. Empty
// when good, else the reason.
std::string CheckWanted(const Wanted& wanted);

// The commands that set what is wanted, mode first and the address last (a
// new address may cut the link once it takes effect). With `current`, only
// what differs from it.
std::vector<client::Change> ChangesFor(const Wanted& wanted, const std::optional<protocol::Settings>& current = {});

const char* FieldName(std::uint8_t command);  // "mode", "ip", "mask", "gateway", "reset"
std::string ValueText(const client::Change& change);
bool Holds(const client::Change& change, const protocol::Settings& settings);
std::string CurrentText(const client::Change& change, const protocol::Settings& settings);

// How one change fared.
struct Verdict {
  std::string verified;  // "holds", "pending", "differs", "unread" or "" when not verified
  std::string detail;    // the reason, for a change that failed
  bool ok = false;
};

// `readBack`: the settings read after the changes, when --verify asked for them.
Verdict Judge(const client::Change& change, const client::ChangeResult& result, bool verify,
              const client::SettingsResult* readBack);

}  // namespace ctl
