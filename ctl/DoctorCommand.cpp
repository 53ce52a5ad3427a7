// SPDX-License-Identifier: MIT
// chronelctl doctor: why a search may find nothing here. Each check says
// ok, warning, problem or skipped, with what it saw; the last one sends and
// receives frames over the loopback interface.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client/LoopbackDevice.h"
#include "client/UdpLink.h"
#include "ctl/Commands.h"
#include "ctl/ExitCodes.h"
#include "net/LocalAdapters.h"

namespace ctl {
namespace {

struct Check {
  std::string name, status, detail;
};

Check AddressesCheck() {
  std::vector<AdapterInfo> adapters;
  if (net::ListLocalAdapters(adapters, net::SystemInterfaceList()) != 0) adapters.clear();
  std::string found;
  for (const AdapterInfo& adapter : adapters) {
    for (const CString& address : adapter.ipAddresses) {
      if (std::string(address.GetString()) != "0.0.0.0") {
        found += (found.empty() ? "" : ", ") + std::string(adapter.adapterName.GetString()) + " " + address.GetString();
      }
    }
  }
  if (found.empty()) return {"ipv4 address", "problem", "no interface but loopback has an IPv4 address: nothing to search from"};
  return {"ipv4 address", "ok", found};
}

// The output of a command, or nullopt when it could not run or failed.
std::optional<std::string> CommandOutput(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

// A rule that drops or rejects UDP and names port 23.
bool DropsPort23(const std::string& line) {
  const bool drops = line.find("drop") != std::string::npos || line.find("DROP") != std::string::npos ||
                     line.find("reject") != std::string::npos || line.find("REJECT") != std::string::npos;
  const bool udp = line.find("udp") != std::string::npos;
  const bool port = line.find("port 23") != std::string::npos || line.find("sport 23") != std::string::npos ||
                    line.find("dport 23") != std::string::npos;
  return drops && udp && port;
}

Check FirewallCheck() {
  const std::pair<const char*, const char*> sources[] = {{"nftables", "nft list ruleset"}, {"iptables", "iptables-save"}};
  std::string read, suspicious;
  for (const auto& [name, command] : sources) {
    const auto rules = CommandOutput(command);
    if (!rules) continue;
    read += (read.empty() ? "" : ", ") + std::string(name);
    std::istringstream lines(*rules);
    for (std::string line; std::getline(lines, line);) {
      if (DropsPort23(line)) suspicious += (suspicious.empty() ? "" : " | ") + line.substr(line.find_first_not_of(" \t"));
    }
  }
  if (read.empty()) return {"firewall", "skipped", "cannot read nftables or iptables rules (not installed, or needs root)"};
  if (!suspicious.empty()) return {"firewall", "warning", "a rule may drop UDP port 23: " + suspicious};
  return {"firewall", "ok", "no " + read + " rule drops UDP port 23"};
}

Check ReversePathCheck() {
  std::ifstream all("/proc/sys/net/ipv4/conf/all/rp_filter");
  int value = -1;
  if (!(all >> value)) return {"reverse path filter", "skipped", "cannot read /proc/sys/net/ipv4/conf/all/rp_filter"};
  if (value == 1) {
    return {"reverse path filter", "warning",
            "strict (rp_filter=1): replies from devices whose address this machine does not route through the "
            "interface they arrive on are dropped; loose mode (2) lets them in"};
  }
  return {"reverse path filter", "ok", value == 0 ? "off" : "loose (rp_filter=2)"};
}

Check ReceiveBufferCheck() {
  client::UdpLink link;
  std::string error;
  if (!link.Open(0, 0, "", &error)) return {"receive buffer", "problem", error};
  // The kernel reports twice what it lets the data use.
  const int usable = link.ReceiveBufferSize() / 2;
  const std::string granted = std::to_string(usable / 1024) + " KiB of the " +
                              std::to_string(client::WANTED_RECEIVE_BUFFER / 1024) + " KiB asked";
  if (usable < client::WANTED_RECEIVE_BUFFER) {
    return {"receive buffer", "warning",
            granted + ": a search answered by thousands of devices at once may lose replies; raise net.core.rmem_max"};
  }
  return {"receive buffer", "ok", granted};
}

Check PortCheck(std::uint16_t port) {
  client::UdpLink link;
  std::string error;
  if (!link.Open(0, port, "", &error)) {
    return {"port " + std::to_string(port), "problem",
            error + (errno == EADDRINUSE ? " (another program, such as Chronel, holds it)" : "")};
  }
  return {"port " + std::to_string(port), "ok", "bindable on every address"};
}

Check LoopbackCheck(const GlobalOptions& options) {
  const client::Settings settings{client::AddressMode::Static, 0x7F000001u, 0xFF000000u, 0x7F000001u, {2, 0, 0x7F, 0, 0, 1}};
  client::LoopbackDevice device(client::StandardDevice(settings));
  client::UdpLink link;
  std::string error;
  if (!device.Ready() || !link.Open(0x7F000001u, 0, "", &error)) {
    return {"loopback self-test", "problem", "cannot open sockets on 127.0.0.1" + (error.empty() ? "" : ": " + error)};
  }
  client::ExchangeOptions exchange = ExchangeOptionsFor(options, "self-test");
  const auto result = client::ReadSettings(link, {device.Address()}, exchange)[0];
  if (!result.settings) return {"loopback self-test", "problem", "frames sent to 127.0.0.1 got " + result.error};
  if (*result.settings != settings) return {"loopback self-test", "problem", "the settings read differ from those sent"};
  return {"loopback self-test", "ok", "5 queries sent and answered over 127.0.0.1"};
}

}  // namespace

void AddDoctorCommand(CLI::App& app, Run& run) {
  auto format = std::make_shared<std::string>("table");
  CLI::App* command = app.add_subcommand("doctor", "Explain why a search may find nothing here");
  AddFormatOption(*command, *format);
  command->footer(
      "Checks: an IPv4 address on an interface, firewall rules that drop UDP port 23 (nftables or\n"
      "iptables, where readable), reverse-path filtering, the socket receive buffer for a large burst of\n"
      "replies, whether the local port (--local-port, default 23) can be bound, and a loopback\n"
      "self-test that sends and receives frames. Exit status 1 when a check finds a problem.");
  command->callback([&run, format] {
    const std::vector<Check> checks{AddressesCheck(), FirewallCheck(), ReversePathCheck(), ReceiveBufferCheck(),
                                    PortCheck(run.global.localPort), LoopbackCheck(run.global)};
    Table table{{"check", "status", "detail"}, {}};
    bool problem = false;
    for (const Check& check : checks) {
      table.rows.push_back({check.name, check.status, check.detail});
      problem = problem || check.status == "problem";
    }
    WriteTable(stdout, table, *ParseFormat(*format), ColourWanted());
    run.exitCode = problem ? EXIT_SOME_FAILED : EXIT_ALL_DONE;
  });
}

}  // namespace ctl
