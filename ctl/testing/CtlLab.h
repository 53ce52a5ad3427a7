// SPDX-License-Identifier: MIT
#pragma once
// A lab for chronelctl tests: the network with the simulator running in its
// device side, and the test thread (so every chronelctl it starts) in its
// host side.

#include <optional>
#include <string>
#include <vector>

#include "tests/lab/LabNetwork.h"

namespace ctltest {

// A lab with the simulator running and the test thread in its host side.
class CtlLab {
 public:
  CtlLab(int devices, const std::vector<std::string>& simulatorArguments) : lab(devices) {
    if (lab.GetStatus() != lab::LabNetwork::Status::Ready) return;
    started = lab.StartSimulator(simulatorArguments);
    inHost.emplace(lab.EnterHost(&error));
  }
  bool Ready() const { return started && inHost && inHost->Entered(); }

  lab::LabNetwork lab;
  bool started = false;
  std::string error;
  std::optional<lab::NamespaceScope> inHost;  // left before the lab goes down
};

#define REQUIRE_CTL_LAB(setup)                                             \
  CHRONEL_REQUIRE_LAB((setup).lab);                                        \
  ASSERT_TRUE((setup).Ready()) << (setup).lab.Error() << (setup).error

}  // namespace ctltest
