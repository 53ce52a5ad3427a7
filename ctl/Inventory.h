// SPDX-License-Identifier: MIT
#pragma once
// Searching and reading the settings of every device that answered: what
// `search --details` prints and what `apply` matches its plan against.

#include <string>
#include <vector>

#include "client/Client.h"
#include "ctl/SearchTargets.h"
#include "ctl/Session.h"

namespace ctl {

struct InventoryEntry {
  client::SearchAnswer answer;
  std::optional<protocol::Settings> settings;  // when read
  std::string error;                         // why not
  std::optional<protocol::Mac> mac;            // the device's MAC, when heard
};

// The local addresses a search goes out from: `from`, or with `all` every
// IPv4 address of this machine (loopback left out). Gives the exit status.
int SearchSources(const std::string& from, bool all, std::vector<client::SearchSource>& sources);

// Searches (until `waitMs` is over, or `expected` answers when not 0; sent
// as `reach` says) and, with `details`, reads the settings of every device heard
// (once per answering address, however often or wherever it was heard). An
// address heard more than once is asked for its MAC over a whole timeout:
// when two devices answer from it, each gets an entry of its own.
int TakeInventory(const GlobalOptions& options, const std::vector<client::SearchSource>& sources, int waitMs,
                  std::size_t expected, bool details, std::vector<InventoryEntry>& inventory,
                  const SearchReach& reach = {});

// The columns of a device's settings, one per row of the settings table.
std::vector<std::string> SettingsColumns();
// The cells under them: empty without settings, but for the MAC when one was
// heard (a device that shares its address is still known by its MAC).
std::vector<std::string> SettingsCells(const std::optional<protocol::Settings>& settings,
                                       const std::optional<protocol::Mac>& heardMac = std::nullopt);

// The status cell of a device whose settings were asked for, from what the
// reading gave: "ok" when they were read; "no answer" when the device stayed
// silent; "failed" when it answered with what no device holds (an address
// mode other than static or dhcp: `error` names the value) or the request
// could not be sent. A device that answered is never called silent.
std::string SettingsStatus(const std::optional<protocol::Settings>& settings, const std::string& error);

}  // namespace ctl
