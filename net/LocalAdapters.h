// SPDX-License-Identifier: MIT
#pragma once
// Enumeration of the machine's network adapters and their IPv4 addresses.

#include <functional>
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

}  // namespace net
