// SPDX-License-Identifier: MIT
// Reading settings: the query chain of one exchange per device.
#include <iterator>
#include <variant>

#include "client/Client.h"
#include "protocol/Frame.h"
#include "protocol/SettingsTable.h"

namespace client {
namespace {

// One query per row of the settings table, in its order.
std::vector<Step> QueryChain() {
  std::vector<Step> steps;
  for (const protocol::SettingInfo& row : protocol::SETTINGS) {
    steps.push_back(Step{row.query, protocol::BuildCommandFrame(row.query), true});
  }
  // The dialog ends its chain with this query; a device may expect it.
  steps.push_back(Step{protocol::CMD_QUERY_FINAL, protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL), false});
  return steps;
}

// What the replies say, one value per row of the settings table, the mode
// as the number the device gave even where it is neither static nor dhcp
// (ReadSettings then says why it is no setting).
protocol::Settings GivenBy(const std::vector<protocol::FrameParts>& replies) {
  protocol::Settings settings;
  for (std::size_t i = 0; i < std::size(protocol::SETTINGS); ++i) {
    const protocol::SettingInfo& row = protocol::SETTINGS[i];
    if (protocol::DecodeSetting(row, replies[i].payload, settings).empty()) continue;
    if (const auto* mode = std::get_if<protocol::AddressMode protocol::Settings::*>(&row.field)) {
      settings.*(*mode) = static_cast<protocol::AddressMode>(replies[i].payload.at(0));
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
      result.given = GivenBy(exchange.replies);
      const auto mode = static_cast<std::uint8_t>(result.given->mode);
      if (mode <= static_cast<std::uint8_t>(protocol::AddressMode::Dhcp)) {
        result.settings = result.given;
      } else {
        result.error = "unknown address mode " + std::to_string(mode);
      }
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace client
