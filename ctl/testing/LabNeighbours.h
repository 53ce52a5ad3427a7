// SPDX-License-Identifier: MIT
#pragma once
// Asking thousands of lab devices one by one needs a neighbour (ARP) entry
// per device on the host side, more than the kernel keeps by default (1,024;
// the limit is not per namespace, so it is not raised here). Entries made
// permanent do not count against it.

#include <string>

#include "tests/lab/LabNetwork.h"

namespace ctltest {

// Pins every device address of the lab to the device side's link address in
// the host namespace. False (with `error`) when `ip` refuses.
bool PinDeviceNeighbours(const lab::LabNetwork& lab, std::string* error);

}  // namespace ctltest
