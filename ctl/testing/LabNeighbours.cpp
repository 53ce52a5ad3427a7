// SPDX-License-Identifier: MIT
#include "ctl/testing/LabNeighbours.h"

#include <fstream>
#include <cstdio>
#include <regex>

namespace ctltest {

// Reads the link address of lab0 in the device namespace, then writes one permanent neighbour
// entry per device to a batch file, which a single ip run loads in the host namespace.
bool PinDeviceNeighbours(const lab::LabNetwork& lab, std::string* error) {
  const auto link = lab::RunCommand({"ip", "-n", lab.DeviceNamespace(), "-o", "link", "show", "lab0"});
  std::smatch found;
  if (link.exitCode != 0 || !std::regex_search(link.output, found, std::regex("link/ether ([0-9a-f:]{17})"))) {
    *error = "no link address for the device side: " + link.output;
    return false;
  }
  const std::string batch = "/tmp/chronel-neighbours-" + lab.Name();
  {
    // The inner scope closes the stream, so the commands are flushed to disk before ip reads them.
    std::ofstream commands(batch);
    for (int i = 0; i < lab.DeviceCount(); ++i) {
      commands << "neigh replace " << lab::DeviceAddress(i) << " lladdr " << found[1] << " dev lab0 nud permanent\n";
    }
  }
  const auto pinned = lab::RunCommand({"ip", "-n", lab.HostNamespace(), "-batch", batch});
  std::remove(batch.c_str());
  if (pinned.exitCode != 0) *error = pinned.output;
  return pinned.exitCode == 0;
}

}  // namespace ctltest
