// SPDX-License-Identifier: MIT
#pragma once
// Whether the tour runs inside the lab network (tests/lab/lab.sh), the only
// place where it may press Search and Connect: its broadcast must never
// reach a real network.

#include <string>

#include "posix/Result.h"

namespace tour {

// The lab's host side, where the tool runs: its link and address.
constexpr const char* LAB_LINK = "lab0";
constexpr const char* LAB_HOST_ADDRESS = "198.18.0.1";

// The lab runs the tool in the host namespace it made, named NAME-host
// beside NAME-dev under /run/netns, whose link lab0 holds 198.18.0.1. Both
// are required: a real network may use that address, and a process can be
// in other namespaces (a container's). A failure says which is missing.
posix::Status RunsInsideLab();

}  // namespace tour
