// SPDX-License-Identifier: MIT
#pragma once
// Enumeration of the machine's network adapters as the dialog's adapter
// records (AdapterInfo), built on the plain listing of LocalInterfaces.h.

#include <vector>

#include "net/AdapterInfo.h"
#include "net/LocalInterfaces.h"

// Appends one record per network adapter of this machine (loopback left out)
// to `adapters`, in the order the system lists them; what `adapters` already
// held stays in front. Results:
//    0  success;
//   -1  no memory for the adapter table (nothing appended);
//    1  the system's enumeration failed, or listed no adapter (nothing appended).
// Failures write a one-line diagnostic to standard output.
int ListLocalAdapters(std::vector<AdapterInfo>& adapters);

namespace net {

int ListLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source);

// The same listing for programs whose standard output holds only results:
// nothing is printed; see CollectLocalAdapters in LocalInterfaces.h.
AdapterListing CollectLocalAdapters(std::vector<AdapterInfo>& adapters, const InterfaceListSource& source,
                                    int* error);

}  // namespace net
