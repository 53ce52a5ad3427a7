// SPDX-License-Identifier: MIT
#pragma once
// One local network adapter as the dialog sees it: the IPv4 address texts it
// can offer as the local end of the UDP link, plus the adapter's MAC text,
// description, name and kind.

#include <vector>

#include "platform/core/CString.h"
#include "platform/core/WinTypes.h"

struct AdapterInfo {
  // Every IPv4 address of the adapter as dotted text, in the order the system
  // lists them; "0.0.0.0" alone when the adapter has none.
  std::vector<CString> ipAddresses;
  // Six lower-case hex pairs joined by hyphens, e.g. "00-1a-2b-3c-4d-5e".
  CString macAddress;
  CString description;
  CString adapterName;
  // The kind of adapter as an IANA interface type number (6 Ethernet, 23 PPP,
  // 71 wireless, 131 tunnel, 1 anything else).
  DWORD adapterType = 0;
};
