// SPDX-License-Identifier: MIT
#include "net/LocalAdapters.h"

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <new>

namespace net {

// Turns the plain adapter listing into AdapterInfo records and maps its outcome to result codes.
// Records are first gathered in a local vector, so a failed listing leaves the caller's vector
// untouched; if memory runs out during conversion, the vector is cut back to its former size. The
// printing overload calls this one and adds only the diagnostics.
AdapterListing CollectLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source,
                                    int* error) {
  std::vector<LocalAdapter> found;
  const AdapterListing listing = CollectLocalAdapters(found, source, error);
  if (listing != AdapterListing::Listed) return listing;
  const std::size_t before = adapters.size();
  try {
    for (LocalAdapter& adapter : found) {
      AdapterInfo info;
      for (const std::string& address : adapter.ipAddresses) info.ipAddresses.emplace_back(address.c_str());
      info.macAddress = adapter.macAddress.c_str();
      info.description = adapter.name.c_str();
      info.adapterName = adapter.name.c_str();
      info.adapterType = adapter.adapterType;
      adapters.push_back(std::move(info));
    }
  } catch (const std::bad_alloc&) {
    adapters.resize(before);
    *error = ENOMEM;
    return AdapterListing::OutOfMemory;
  }
  return AdapterListing::Listed;
}

int ListLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source) {
  int error = 0;
  switch (CollectLocalAdapters(adapters, source, &error)) {
    case AdapterListing::Listed:
      return 0;
    case AdapterListing::OutOfMemory:
      std::fputs("Error allocating memory needed to call getifaddrs\n", stdout);
      std::fflush(stdout);
      return -1;
    // Also reached when no adapter but loopback was listed; the number printed is then ENODEV.
    case AdapterListing::Failed:
      break;
  }
  std::printf("getifaddrs failed with error: %d\n", error);
  std::fflush(stdout);
  return 1;
}

}  // namespace net

// Binds the listing to the system's own getifaddrs and freeifaddrs.
int ListLocalAdapters(std::vector<AdapterInfo>& adapters) {
  return net::ListLocalAdapters(adapters, net::SystemInterfaceList());
}
