// SPDX-License-Identifier: MIT
#pragma once
// IPv4 addresses move between two shapes here: four bytes first field first
// (on the wire) and a 32-bit value with the first field in the most
// significant byte (in the address controls). The codec is the wire's
// (protocol/Settings.h).

#include "platform/core/WinTypes.h"
#include "protocol/Settings.h"

inline DWORD AddressValue(const protocol::AddressOctets& fields) { return protocol::AddressFrom(fields.data()); }
inline protocol::AddressOctets AddressOctetsOf(DWORD value) { return protocol::OctetsOf(value); }
