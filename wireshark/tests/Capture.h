// SPDX-License-Identifier: MIT
#pragma once
// A packet capture on the lab's host side (tcpdump on lab0, UDP port 23),
// and the dissector's view of it (tshark with wireshark/chronel.lua).

#include <cstdint>
#include <string>
#include <vector>

#include "tests/lab/Process.h"

namespace wiresharktest {

class Capture {
 public:
  // Starts tcpdump writing to `path`, in the calling thread's network
  // namespace, and waits until it listens.
  bool Start(const std::string& path, std::string* error);
  // Waits until tcpdump has seen every packet sent so far, and every answer
  // the simulator owed, then stops it.
  bool Stop(std::string* error);

 private:
  lab::ChildProcess tcpdump_;
  std::string path_;
};

// Sends one UDP datagram from this namespace's port `fromPort`.
bool SendDatagram(int fromPort, const std::string& toAddress, int toPort, const std::vector<std::uint8_t>& bytes);

// Takes the frames numbered `frames` out of the capture at `capturePath`
// (editcap), as if they had been lost on the way.
bool RemoveFrames(const std::string& capturePath, const std::vector<int>& frames, std::string* error);

// The fields of every Chronel datagram of the capture that `filter` keeps,
// one line per datagram, the fields separated by a space (several frames in a
// datagram: their values joined by commas). `options` go to tshark first
// (a preference: "-o", "chronel.port:2323").
std::string DissectedFields(const std::string& capturePath, const std::string& filter,
                            const std::vector<std::string>& fields, const std::vector<std::string>& options = {});

// The lines with runs of blanks (empty fields) folded to one and none at
// the end; sorted when `sort`.
std::string Normalised(const std::string& lines, bool sort);

}  // namespace wiresharktest
