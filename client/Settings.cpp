// SPDX-License-Identifier: MIT
// Reading settings: the query chain of one exchange per device.
#include <iterator>

#include "client/Client.h"
#include "protocol/Frame.h"
#include "protocol/SettingsTable.h"

namespace client {
namespace {

// One query per row of the settings table, in its order.
std::vector<Step> QueryChain() {
  std::vector<Step> steps;
  for (const protocol::SettingInfo& row : protocol::SETTINGS) {
    steps.push_back(Step{row.query, BuildCommandFrame(row.query), true});
  }
  // The dialog ends its chain with this query; a device may expect it.
  steps.push_back(Step{CMD_QUERY_FINAL, BuildCommandFrame(CMD_QUERY_FINAL), false});
  return steps;
}

// The settings the replies give (one per row of the table), or why they give none.
posix::Result<Settings> SettingsFrom(const std::vector<Reply>& replies) {
  Settings settings;
  for (std::size_t i = 0; i < std::size(protocol::SETTINGS); ++i) {
    if (std::string why = protocol::DecodeSetting(protocol::SETTINGS[i], replies[i].payload, settings); !why.empty()) {
      return posix::Failed{std::move(why)};
    }
  }
  return settings;
}

}  // namespace

std::vector<SettingsResult> ReadSettings(Link& link, const std::vector<Peer>& peers, const ExchangeOptions& options) {
  std::vector<Exchange> exchanges;
  exchanges.reserve(peers.size());
  const std::vector<Step> chain = QueryChain();
  for (const Peer& peer : peers) exchanges.push_back(Exchange{peer, chain, {}, {}});
  RunExchanges(link, exchanges, options);

  std::vector<SettingsResult> results;
  results.reserve(peers.size());
  for (const Exchange& exchange : exchanges) {
    SettingsResult result{exchange.peer, std::nullopt, exchange.error};
    if (exchange.error.empty()) {
      if (posix::Result<Settings> settings = SettingsFrom(exchange.replies)) {
        result.settings = *settings;
      } else {
        result.error = settings.Why();
      }
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace client
