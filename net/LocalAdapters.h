// SPDX-License-Identifier: MIT
#pragma once
// Enumeration of the machine's network adapters and their IPv4 addresses.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/AdapterInfo.h"

struct ifaddrs;

// Appends one record per network adapter of this machine (loopback left out)
// to `adapters`, in the order the system lists them; what `adapters` already
// held stays in front. Results:
//    0  success;
//   -1  no memory for the adapter table (nothing appended);
//    1  the system's enumeration failed, or listed no adapter (nothing appended).
// Failures write a one-line diagnostic to standard output.
int ListLocalAdapters(std::vector<AdapterInfo>& adapters);

namespace net {

// Where the interface list comes from: the system's getifaddrs/freeifaddrs,
// or a table a test builds by hand.
struct InterfaceListSource {
  std::function<int(ifaddrs**)> get;
  std::function<void(ifaddrs*)> release;
};

const InterfaceListSource& SystemInterfaceList();

int ListLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source);

// The same listing for programs whose standard output holds only results:
// nothing is printed, the outcome says what failed and `error` gets its errno
// (ENODEV when only loopback was listed).
enum class AdapterListing { Listed, OutOfMemory, Failed };
AdapterListing CollectLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source,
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
