// SPDX-License-Identifier: MIT
#include "ctl/Inventory.h"

#include <cstring>
#include <map>

#include "client/UdpLink.h"
#include "ctl/ExitCodes.h"
#include "net/DeviceAddress.h"
#include "net/LocalAdapters.h"

namespace ctl {

int SearchSources(const std::string& from, bool all, std::vector<client::SearchSource>& sources) {
  if (!from.empty()) {
    const auto address = net::ParseDottedIPv4(from);
    if (!address) {
      Diagnose("--from '" + from + "' is not a dotted IPv4 address");
      return EXIT_BAD_USAGE;
    }
    sources.push_back(client::SearchSource{*address, ""});
    return EXIT_ALL_DONE;
  }
  std::vector<net::LocalIpv4Address> addresses;
  int error = 0;
  if (!net::ListLocalIpv4Addresses(addresses, &error)) {
    Diagnose(std::string("cannot list the local addresses: ") + std::strerror(error));
    return EXIT_NO_NETWORK;
  }
  for (const net::LocalIpv4Address& local : addresses) {
    if (local.address != 0) sources.push_back(client::SearchSource{local.address, local.interfaceName});
  }
  if (sources.empty()) {
    Diagnose("no interface but loopback has an IPv4 address: nothing to search from (chronelctl doctor explains)");
    return EXIT_NO_NETWORK;
  }
  if (!all && sources.size() > 1) {
    Diagnose("this machine has several addresses: choose one with --from ADDR, or use --all (see chronelctl adapters)");
    return EXIT_BAD_USAGE;
  }
  return EXIT_ALL_DONE;
}

int TakeInventory(const GlobalOptions& options, const std::vector<client::SearchSource>& sources, int waitMs,
                  std::size_t expected, bool details, std::vector<InventoryEntry>& inventory) {
  client::SearchRequest request;
  request.sources = sources;
  request.devicePort = options.devicePort;
  request.localPort = options.localPort;
  request.wait = std::chrono::milliseconds(waitMs);
  request.expected = expected;
  if (options.trace) request.trace = TraceToStandardError;
  std::vector<client::SearchAnswer> answers;
  std::string error;
  if (!client::Search(request, answers, &error)) {
    DiagnoseOpenFailure(options, error);
    return EXIT_NO_NETWORK;
  }
  for (const client::SearchAnswer& answer : answers) inventory.push_back(InventoryEntry{answer, std::nullopt, "", std::nullopt});
  if (!details || answers.empty()) return EXIT_ALL_DONE;

  // One query chain per answering address, from any local address.
  std::map<client::Ipv4, std::size_t> peerIndex;
  std::vector<client::Peer> peers;
  for (const client::SearchAnswer& answer : answers) {
    if (peerIndex.emplace(answer.source, peers.size()).second) peers.push_back({answer.source, options.devicePort});
  }
  std::unique_ptr<client::Link> link;
  if (const int status = OpenUdp(options, "", link); status != EXIT_ALL_DONE) return status;
  const auto results = client::ReadSettings(*link, peers, ExchangeOptionsFor(options, "reading settings"));
  for (InventoryEntry& entry : inventory) {
    const client::SettingsResult& result = results[peerIndex[entry.answer.source]];
    entry.settings = result.settings;
    entry.error = result.error;
    if (entry.settings) entry.mac = entry.settings->mac;
  }
  return EXIT_ALL_DONE;
}

std::vector<std::string> SettingsCells(const std::optional<client::Settings>& settings) {
  if (!settings) return {"", "", "", "", ""};
  return {ModeText(settings->mode), client::FormatIpv4(settings->address), client::FormatIpv4(settings->mask),
          client::FormatIpv4(settings->gateway), FormatMac(settings->mac)};
}

}  // namespace ctl
