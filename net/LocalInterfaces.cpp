// SPDX-License-Identifier: MIT
#include "net/LocalInterfaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace net {
namespace {

// Interface type numbers (IANA ifType), the numbering adapter tables use.
constexpr unsigned IF_TYPE_OTHER = 1;
constexpr unsigned IF_TYPE_ETHERNET = 6;
constexpr unsigned IF_TYPE_PPP = 23;
constexpr unsigned IF_TYPE_IEEE80211 = 71;
constexpr unsigned IF_TYPE_TUNNEL = 131;

unsigned InterfaceType(unsigned short hardwareType) {
  switch (hardwareType) {
    case ARPHRD_ETHER:
      return IF_TYPE_ETHERNET;
    case ARPHRD_PPP:
      return IF_TYPE_PPP;
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
      return IF_TYPE_IEEE80211;
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case ARPHRD_NONE:  // tun devices
      return IF_TYPE_TUNNEL;
    default:
      return IF_TYPE_OTHER;
  }
}

std::string MacText(const unsigned char* bytes) {
  char text[18];
  std::snprintf(text, sizeof text, "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return text;
}

std::string AddressText(const sockaddr* address) {
  char text[INET_ADDRSTRLEN] = {};
  const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
  inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
  return text;
}

// An adapter being collected from the entries that name it.
struct Collected {
  LocalAdapter info;
  bool hasLinkEntry = false;
};

// The interface an entry belongs to. An IPv4 address given a label
// ("ip addr add ... label eth0:1") is listed under its label; the interface's
// own name is the part before the colon, a character no interface name holds.
std::string InterfaceName(const char* entryName) {
  const std::string name = entryName;
  return name.substr(0, name.find(':'));
}

// getifaddrs gives one entry per (interface, address family, address); an
// adapter record gathers all entries of one interface, in the order in which
// the interfaces first appear.
std::vector<LocalAdapter> CollectAdapters(const ifaddrs* list) {
  std::vector<Collected> collected;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const std::string name = InterfaceName(entry->ifa_name);
    auto found =
        std::find_if(collected.begin(), collected.end(), [&](const Collected& c) { return c.info.name == name; });
    if (found == collected.end()) {
      Collected adapter;
      adapter.info.name = name;
      adapter.info.adapterType = IF_TYPE_OTHER;
      collected.push_back(std::move(adapter));
      found = collected.end() - 1;
    }
    const sockaddr* address = entry->ifa_addr;
    if (address == nullptr) continue;
    if (address->sa_family == AF_INET) {
      found->info.ipAddresses.push_back(AddressText(address));
    } else if (address->sa_family == AF_PACKET && !found->hasLinkEntry) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(address);
      found->info.macAddress = MacText(link->sll_addr);  // six bytes whatever sll_halen says
      found->info.adapterType = InterfaceType(link->sll_hatype);
      found->hasLinkEntry = true;
    }
  }

  std::vector<LocalAdapter> adapters;
  adapters.reserve(collected.size());
  for (Collected& adapter : collected) {
    if (adapter.info.ipAddresses.empty()) adapter.info.ipAddresses.emplace_back("0.0.0.0");
    if (!adapter.hasLinkEntry) adapter.info.macAddress = "00-00-00-00-00-00";
    adapters.push_back(std::move(adapter.info));
  }
  return adapters;
}

}  // namespace

const InterfaceListSource& SystemInterfaceList() {
  static const InterfaceListSource system{&::getifaddrs, &::freeifaddrs};
  return system;
}

AdapterListing CollectLocalAdapters(std::vector<LocalAdapter>& adapters, const InterfaceListSource& source,
                                    int* error) {
  ifaddrs* raw = nullptr;
  if (source.get(&raw) != 0) {
    *error = errno;
    return *error == ENOMEM ? AdapterListing::OutOfMemory : AdapterListing::Failed;
  }
  const std::unique_ptr<ifaddrs, const std::function<void(ifaddrs*)>&> list(raw, source.release);

  const std::size_t before = adapters.size();
  try {
    std::vector<LocalAdapter> found = CollectAdapters(list.get());
    // A machine with no adapter but loopback is reported as a failure, as the
    // adapter table of other systems reports an empty table.
    if (found.empty()) {
      *error = ENODEV;
      return AdapterListing::Failed;
    }
    adapters.insert(adapters.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
  } catch (const std::bad_alloc&) {
    adapters.resize(before);
    *error = ENOMEM;
    return AdapterListing::OutOfMemory;
  }
  return AdapterListing::Listed;
}

bool ListLocalIpv4Addresses(std::vector<LocalIpv4Address>& addresses, int* error, const InterfaceListSource& source) {
  ifaddrs* raw = nullptr;
  if (source.get(&raw) != 0) {
    *error = errno;
    return false;
  }
  const std::unique_ptr<ifaddrs, const std::function<void(ifaddrs*)>&> list(raw, source.release);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto value = [](const sockaddr* a) {
      return a == nullptr ? 0u : ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
    };
    addresses.push_back(LocalIpv4Address{InterfaceName(entry->ifa_name), value(entry->ifa_addr), value(entry->ifa_netmask)});
  }
  return true;
}

}  // namespace net
