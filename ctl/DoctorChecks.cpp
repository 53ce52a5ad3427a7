// SPDX-License-Identifier: MIT
#include "ctl/DoctorChecks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "client/LoopbackDevice.h"
#include "client/UdpLink.h"
#include "ctl/FirewallRules.h"

namespace ctl {
namespace {

std::string Subnet(const net::LocalIpv4Address& local) {
  int prefix = 0;
  for (std::uint32_t mask = local.mask; mask & 0x80000000u; mask <<= 1) ++prefix;
  return protocol::FormatIpv4(local.address & local.mask) + "/" + std::to_string(prefix);
}

// The output of a command, or nullopt when it could not run or failed.
std::optional<std::string> CommandOutput(const std::string& command) {
  // The command's own complaints are discarded, so a missing tool or a refusal does not show up
  // among the doctor's output.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // Output read before a failure is thrown away too: part of a rule set could lead to a wrong
  // verdict.
  return pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

// Nullopt when the file cannot be opened or does not start with a number. That keeps "not known"
// apart from 0, which for rp_filter means off.
std::optional<int> ReadNumber(const std::string& path) {
  std::ifstream file(path);
  int value = 0;
  if (!(file >> value)) return std::nullopt;
  return value;
}

// The local ports the system picks from for a socket bound to port 0.
std::string PortRange() {
  std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
  std::string range;
  std::getline(file, range);
  return range;
}

// Wants this much of the receive buffer at the least; below it a large search
// loses replies for sure.
constexpr int FAR_TOO_SMALL = client::WANTED_RECEIVE_BUFFER / 4;

}  // namespace

Check AddressesCheck(const std::vector<net::LocalIpv4Address>& addresses) {
  std::string found;
  for (const net::LocalIpv4Address& local : addresses) {
    found += (found.empty() ? "" : ", ") + local.interfaceName + " " + protocol::FormatIpv4(local.address);
  }
  // RunDoctorChecks also passes an empty list when the addresses could not be listed, so that
  // failure is reported here as a problem.
  if (found.empty()) {
    return {"ipv4 address", "problem",
            "no interface but loopback has an IPv4 address: nothing to search from; give the interface that "
            "reaches the devices an address (ip addr add ADDRESS/PREFIX dev INTERFACE, or DHCP)"};
  }
  return {"ipv4 address", "ok", found};
}

Check SubnetsCheck(const std::vector<net::LocalIpv4Address>& addresses) {
  std::map<std::string, std::string> firstOnSubnet;  // subnet -> interface
  for (const net::LocalIpv4Address& local : addresses) {
    if (~local.mask <= 1u) continue;  // a /31 or /32 has no broadcast to share
    const std::string subnet = Subnet(local);
    // emplace keeps the first interface seen on a subnet, so `at` names that one when nothing was
    // added. A second address of the same interface on the same subnet is no conflict.
    const auto [at, added] = firstOnSubnet.emplace(subnet, local.interfaceName);
    if (!added && at->second != local.interfaceName) {
      return {"subnets", "problem",
              at->second + " and " + local.interfaceName + " are both on " + subnet +
                  ": a search broadcast leaves by only one of them, so devices behind the other are not found; "
                  "take the address off one interface, or search from each with --from ADDRESS"};
    }
  }
  return {"subnets", "ok", "each subnet is on one interface"};
}

SearchReplies SearchRepliesFor(const std::vector<net::LocalIpv4Address>& addresses, std::uint16_t localPort,
                               const std::string& portRange) {
  SearchReplies replies;
  for (const net::LocalIpv4Address& local : addresses) {
    const std::string subnet = Subnet(local);
    // Several addresses on one subnet name it once, so the proposed firewall rule does not repeat
    // it.
    if (std::find(replies.sources.begin(), replies.sources.end(), subnet) == replies.sources.end()) {
      replies.sources.push_back(subnet);
    }
  }
  if (localPort != 0) {
    // Equal ends mean a fixed port: the proposed rule then names one port, and FirewallCheck
    // leaves out its hint to search with a fixed one.
    replies.firstPort = replies.lastPort = localPort;
    return replies;
  }
  std::istringstream range(portRange);
  unsigned first = 0, last = 0;
  // "32768\t60999" gives 32768 and 60999. A text that is empty, reversed or starts at 0 leaves the
  // ports unset, and the limit of 65535 keeps the casts from cutting a value short.
  if (range >> first >> last && first > 0 && first <= last && last <= 65535) {
    replies.firstPort = static_cast<std::uint16_t>(first);
    replies.lastPort = static_cast<std::uint16_t>(last);
  }
  return replies;
}

// Judges both rule sets, because an accept in one does not undo a drop in the other, and reports
// the first verdict that is not clear, nftables before iptables. A tool that gave no output stands
// in as a default verdict, the same that Judge returns when no chain is in the way, so one
// readable rule set is enough for a result.
Check FirewallCheck(const SearchReplies& replies) {
  const auto nft = CommandOutput("nft list ruleset");
  const auto iptables = CommandOutput("iptables-save");
  if (!nft && !iptables) return {"firewall", "skipped", "cannot read nftables or iptables rules (not installed, or needs root)"};
  for (const FirewallVerdict& verdict : {nft ? JudgeNftRuleset(*nft, replies) : FirewallVerdict{},
                                          iptables ? JudgeIptablesSave(*iptables, replies) : FirewallVerdict{}}) {
    if (verdict.kind == FirewallVerdict::Kind::RepliesDropped) {
      const bool fixedPort = replies.firstPort != 0 && replies.firstPort == replies.lastPort;
      return {"firewall", "problem",
              "the input chain '" + verdict.chain + "' drops what it does not accept and accepts no search reply "
              "(a reply to a broadcast is not 'established'); let them in, from port 23 of the devices' subnet " +
                  "only and only to the ports a search sends from: " + verdict.fix +
                  " (a rule on source port 23 alone would let anyone reach any local UDP service by sending from "
                  "port 23; add the subnets of devices behind a router" +
                  (fixedPort ? ")" : "; narrower still: search with a fixed --local-port PORT and accept only that port)")};
    }
    if (verdict.kind == FirewallVerdict::Kind::Unsure) {
      return {"firewall", "warning",
              "the input chain '" + verdict.chain + "' drops by default and hands packets to other chains: make sure "
              "UDP from source port 23 is accepted"};
    }
  }
  return {"firewall", "ok", std::string("the input rules of ") + (nft ? "nftables" : "iptables") + " let search replies in"};
}

Check ReversePathCheck(std::optional<int> all, const std::vector<ReversePathSetting>& interfaces) {
  if (!all) return {"reverse path filter", "skipped", "cannot read /proc/sys/net/ipv4/conf/all/rp_filter"};
  std::string strict, loose;
  for (const ReversePathSetting& setting : interfaces) {
    // The kernel applies the larger of the two values.
    const int effective = std::max(*all, setting.value);
    const std::string which = setting.interfaceName + " (all=" + std::to_string(*all) + ", " + setting.interfaceName +
                              "=" + std::to_string(setting.value) + ")";
    // With all=1, an interface at 0 comes out as 1 (strict), but one at 2 comes out as 2 (loose):
    // the larger value is not the stricter one.
    if (effective == 1) strict += (strict.empty() ? "" : ", ") + which;
    if (effective == 2) loose += (loose.empty() ? "" : ", ") + which;
  }
  // Strict interfaces decide the result; loose ones are named only when there is no strict one.
  if (!strict.empty()) {
    std::string fix = "sysctl -w net.ipv4.conf.all.rp_filter=2";
    for (const ReversePathSetting& setting : interfaces) {
      // Adds each strict interface to the one command. With all=1 and eth0=0 it ends in
      // "net.ipv4.conf.all.rp_filter=2 net.ipv4.conf.eth0.rp_filter=2".
      if (std::max(*all, setting.value) == 1) fix += " net.ipv4.conf." + setting.interfaceName + ".rp_filter=2";
    }
    return {"reverse path filter", "problem",
            "strict on " + strict + ": a reply from a device off this interface's subnets is dropped; loosen it: " + fix};
  }
  return {"reverse path filter", "ok", loose.empty() ? "off" : "loose on " + loose};
}

// Takes bytes of data, not the doubled figure the socket reports; RunDoctorChecks halves that
// first. Under a quarter of the wanted size is a problem, from a quarter up to just below the full
// size a warning. The KiB in the text are rounded down.
Check ReceiveBufferCheck(int granted) {
  const std::string text = std::to_string(granted / 1024) + " KiB of the " +
                           std::to_string(client::WANTED_RECEIVE_BUFFER / 1024) + " KiB asked";
  const std::string fix = "sysctl -w net.core.rmem_max=" + std::to_string(client::WANTED_RECEIVE_BUFFER);
  if (granted < FAR_TOO_SMALL) {
    return {"receive buffer", "problem",
            text + ": a search answered by hundreds of devices at once loses replies; raise the cap: " + fix};
  }
  if (granted < client::WANTED_RECEIVE_BUFFER) {
    return {"receive buffer", "warning",
            text + ": a search answered by thousands of devices at once may lose replies; raise the cap: " + fix};
  }
  return {"receive buffer", "ok", text};
}

Check LocalPortCheck(std::uint16_t port) {
  if (port == 0) return {"local port", "ok", "any: the system picks a free port, which needs no privilege"};
  client::UdpLink link;
  // Tries the port for real, bound on every address, so what stands in the way of a search shows
  // here as the system's own error.
  const posix::Status opened = link.Open(0, port, "");
  if (opened) return {"local port", "ok", std::to_string(port) + ": free on every address"};
  const std::string& error = opened.Why();
  // The cause is recognised by the system's wording of the error inside the message, so that
  // message must keep the strerror text, or the specific advice below is lost.
  if (error.find(std::strerror(EADDRINUSE)) != std::string::npos) {
    return {"local port", "problem",
            error + ": another program (such as Chronel) holds it; stop it, choose another --local-port, or leave "
                    "--local-port at its default 0"};
  }
  // The advice on privilege fits only ports below 1024; the same error on a higher port is passed
  // on as it is.
  if (error.find(std::strerror(EACCES)) != std::string::npos && port < 1024) {
    return {"local port", "problem", error + ": " + PrivilegedPortAdvice(port)};
  }
  return {"local port", "problem", error};
}

Check LoopbackCheck(const GlobalOptions& options) {
  const protocol::Settings settings{protocol::AddressMode::Static, 0x7F000001u, 0xFF000000u, 0x7F000001u, {2, 0, 0x7F, 0, 0, 1}};
  client::LoopbackDevice device(client::StandardDevice(settings));
  client::UdpLink link;
  if (!device.Ready()) return {"loopback self-test", "problem", "cannot open sockets on 127.0.0.1"};
  // Port 0 lets the system choose, so the self-test does not depend on --local-port being free,
  // which LocalPortCheck judges.
  if (const posix::Status opened = link.Open(0x7F000001u, 0, ""); !opened) {
    return {"loopback self-test", "problem", "cannot open sockets on 127.0.0.1: " + opened.Why()};
  }
  client::ExchangeOptions exchange = ExchangeOptionsFor(options, "self-test");
  const auto result = client::ReadSettings(link, {device.Address()}, exchange)[0];
  if (!result.settings) return {"loopback self-test", "problem", "frames sent to 127.0.0.1 got " + result.error};
  // An answer alone is not enough: the settings read must equal those the device was given, so a
  // value changed on the way is noticed.
  if (*result.settings != settings) return {"loopback self-test", "problem", "the settings read differ from those sent"};
  return {"loopback self-test", "ok", "5 queries sent and answered over 127.0.0.1"};
}

std::vector<Check> RunDoctorChecks(const GlobalOptions& options) {
  std::vector<net::LocalIpv4Address> addresses;
  int error = 0;
  if (!net::ListLocalIpv4Addresses(addresses, &error)) addresses.clear();

  std::vector<ReversePathSetting> reversePath;
  for (const net::LocalIpv4Address& local : addresses) {
    // An interface with several addresses is listed once for each, but must appear only once in
    // the report and in the proposed sysctl command.
    const bool seen = std::any_of(reversePath.begin(), reversePath.end(),
                                  [&](const ReversePathSetting& s) { return s.interfaceName == local.interfaceName; });
    const auto value = ReadNumber("/proc/sys/net/ipv4/conf/" + local.interfaceName + "/rp_filter");
    // An interface whose value cannot be read is left out rather than counted as 0.
    if (!seen && value) reversePath.push_back({local.interfaceName, *value});
  }

  // The socket a search would get, with the buffer the kernel grants it.
  client::UdpLink search;
  // Opened with any port, so that a --local-port in use does not hide what there is to say about
  // the buffer.
  const posix::Status opened = search.Open(0, 0, "");
  const Check receiveBuffer = opened ? ReceiveBufferCheck(search.ReceiveBufferSize() / 2)  // it reports twice the data's share
                                     : Check{"receive buffer", "problem", opened.Why()};

  // The elements of a braced list are evaluated from left to right, so the checks run in the order
  // in which they are shown.
  return {AddressesCheck(addresses),
          SubnetsCheck(addresses),
          FirewallCheck(SearchRepliesFor(addresses, options.localPort, PortRange())),
          ReversePathCheck(ReadNumber("/proc/sys/net/ipv4/conf/all/rp_filter"), reversePath),
          receiveBuffer,
          LocalPortCheck(options.localPort),
          LoopbackCheck(options)};
}

}  // namespace ctl
