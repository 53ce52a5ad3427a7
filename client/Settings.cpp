// SPDX-License-Identifier: MIT
// Reading settings: the query chain of one exchange per device.
#include <algorithm>

#include "client/Client.h"
#include "protocol/Frame.h"

namespace client {
namespace {

constexpr std::uint8_t QUERIES[] = {CMD_QUERY_IP_MODE, CMD_QUERY_IP, CMD_QUERY_MASK, CMD_QUERY_GATEWAY,
                                    CMD_QUERY_MAC};

std::vector<Step> QueryChain() {
  std::vector<Step> steps;
  for (std::uint8_t query : QUERIES) steps.push_back(Step{query, BuildCommandFrame(query), true});
  // The dialog ends its chain with this query; a device may expect it.
  steps.push_back(Step{CMD_QUERY_FINAL, BuildCommandFrame(CMD_QUERY_FINAL), false});
  return steps;
}

// What the five replies say, the mode as its number.
Settings GivenBy(const std::vector<Reply>& replies) {
  Settings settings;
  settings.mode = static_cast<AddressMode>(replies[0].payload[0]);
  settings.address = protocol::AddressFrom(replies[1].payload.data());
  settings.mask = protocol::AddressFrom(replies[2].payload.data());
  settings.gateway = protocol::AddressFrom(replies[3].payload.data());
  std::copy(replies[4].payload.begin(), replies[4].payload.end(), settings.mac.begin());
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
      if (mode <= static_cast<std::uint8_t>(AddressMode::Dhcp)) {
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
