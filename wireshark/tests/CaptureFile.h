// SPDX-License-Identifier: MIT
#pragma once
// A capture file written directly (pcap, Ethernet, IPv4, UDP), for flows no
// program of ours sends: a sender that never ends its frame, or traffic on a
// port no test can capture cheaply.

#include <cstdint>
#include <string>
#include <vector>

namespace wiresharktest {

struct Datagram {
  std::string from;  // "198.18.0.1:4000"
  std::string to;    // "198.18.0.10:23"
  std::vector<std::uint8_t> bytes;
};

// Writes the datagrams, one packet each, a millisecond apart; false when
// the file cannot be written or an endpoint is not ADDRESS:PORT.
bool WriteCapture(const std::string& path, const std::vector<Datagram>& datagrams, std::string* error);

}  // namespace wiresharktest
