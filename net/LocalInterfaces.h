// SPDX-License-Identifier: MIT
#pragma once
// The machine's network interfaces and their IPv4 addresses, in plain
// strings and numbers, for programs without the Windows-shaped platform
// (chronelctl). The dialog's adapter records are built on this
// (LocalAdapters.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ifaddrs;

namespace net {

// Where the interface list comes from: the system's getifaddrs/freeifaddrs,
// or a table a test builds by hand.
struct InterfaceListSource {
  std::function<int(ifaddrs**)> get;
  std::function<void(ifaddrs*)> release;
};

const InterfaceListSource& SystemInterfaceList();

// One network adapter of this machine: an interface with its entries gathered.
struct LocalAdapter {
  std::string name;
  // Every IPv4 address as dotted text, in the order the system lists them;
  // "0.0.0.0" alone when the adapter has none.
  std::vector<std::string> ipAddresses;
  // Six lower-case hex pairs joined by hyphens, e.g. "00-1a-2b-3c-4d-5e".
  std::string macAddress;
  // The kind of adapter as an IANA interface type number (6 Ethernet, 23 PPP,
  // 71 wireless, 131 tunnel, 1 anything else).
  unsigned adapterType = 0;
};

// Appends one record per network adapter (loopback left out) to `adapters`,
// in the order the system lists them; nothing is printed, the outcome says
// what failed and `error` gets its errno (ENODEV when only loopback was
// listed). On failure nothing is appended.
enum class AdapterListing { Listed, OutOfMemory, Failed };
AdapterListing CollectLocalAdapters(std::vector<LocalAdapter>& adapters, const InterfaceListSource& source,
                                    int* error);

// One IPv4 address of an interface, with its mask.
struct LocalIpv4Address {
  std::string interfaceName;  // the interface's own name, without an address label
  std::uint32_t address = 0;
  std::uint32_t mask = 0;
};

// Every IPv4 address on this machine's interfaces (loopback left out), in the
// order the system lists them; nothing is printed. False, with the errno in
// `error`, when the system's enumeration failed.
bool ListLocalIpv4Addresses(std::vector<LocalIpv4Address>& addresses, int* error,
                            const InterfaceListSource& source = SystemInterfaceList());

}  // namespace net
