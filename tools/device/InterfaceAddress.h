// SPDX-License-Identifier: MIT
#pragma once
// The local addresses the UDP front end answers from. A device that a
// restart moved answers from its new address, which must then be one of
// this machine's (or, in the lab, of the device namespace's) addresses.

#include "posix/Result.h"
#include "tools/device/DeviceModel.h"

namespace device {

// The only range the simulator adds addresses in: the benchmarking range
// (198.18.0.0/15) the lab runs on, so a simulator run as root on a real
// machine cannot give that machine an address someone else uses.
bool MayAssign(protocol::Ipv4 address);

// Whether a socket can be bound to the address here.
bool IsLocalAddress(protocol::Ipv4 address);

// Adds address/mask to the interface that holds `beside` (netlink; needs
// CAP_NET_ADMIN). An address the interface has already is no failure.
posix::Status AssignAddress(protocol::Ipv4 address, protocol::Ipv4 mask, protocol::Ipv4 beside);

}  // namespace device
