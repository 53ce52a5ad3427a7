// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the simulator's tests: frames written as the hex an
// operator reads on the wire, and a simulator fed the way the front ends feed it.

#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "tools/device/FrameLog.h"
#include "tools/device/Simulator.h"

namespace device::testing {

inline protocol::Bytes Command(std::uint8_t code, const protocol::Bytes& payload = {}) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

// Every transmission the device at `index` sends for these bytes, as hex,
// datagrams joined by " | ". The bytes go through a FrameAssembler first.
inline std::string Exchange(Simulator& simulator, const protocol::Bytes& bytes, std::size_t index = 0) {
  FrameAssembler assembler;
  std::string wire;
  for (const protocol::Bytes& frame : assembler.PushAll(bytes)) {
    for (const Transmission& t : simulator.Answer(index, frame)) {
      if (!wire.empty()) wire += " | ";
      wire += HexBytes(t.bytes);
    }
  }
  return wire;
}

inline Simulator OneDevice(const protocol::Settings& settings, std::vector<FaultRule> faults = {}) {
  DeviceTable table;
  table.Add(MakeDevice(settings));
  return Simulator(std::move(table), std::move(faults));
}

}  // namespace device::testing
