// SPDX-License-Identifier: MIT
#pragma once
// A plain UDP socket for tests that talk to the simulator directly: bound to
// a local address, sends to any address and port, receives with a timeout.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lab {

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::string from;  // "address:port"
};

class UdpTestClient {
 public:
  // Binds to `localAddress` on a port the system picks; broadcasts allowed.
  explicit UdpTestClient(const std::string& localAddress);
  ~UdpTestClient();
  UdpTestClient(const UdpTestClient&) = delete;
  UdpTestClient& operator=(const UdpTestClient&) = delete;

  bool Send(const std::vector<std::uint8_t>& bytes, const std::string& address, std::uint16_t port);

  std::uint16_t LocalPort() const;  // the port the system picked

  // The next datagram, or false when none comes within `timeout`.
  bool Receive(Datagram* datagram, std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  int fd_ = -1;
};

}  // namespace lab
