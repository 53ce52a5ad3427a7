// SPDX-License-Identifier: MIT
#pragma once
// One UDP socket for the client: bound to a local address and port,
// broadcasts allowed, non-blocking, with a receive buffer large enough for
// thousands of replies arriving at once.

#include <string>

#include "client/Link.h"
#include "posix/Result.h"

namespace client {

constexpr int WANTED_RECEIVE_BUFFER = 4 * 1024 * 1024;

class UdpLink : public Link {
 public:
  UdpLink() = default;
  ~UdpLink() override;
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  // Binds to local:port (0.0.0.0 for any address, port 0 for any port).
  // `interfaceName`, when given, ties the socket to that interface so a
  // broadcast leaves through it. A failure says why.
  posix::Status Open(protocol::Ipv4 local, std::uint16_t port, const std::string& interfaceName);

  int Fd() const override { return fd_; }
  bool Send(const Peer& to, const protocol::Bytes& frame) override;
  void Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) override;
  std::string Name(const Peer& peer) const override;

  protocol::Ipv4 LocalAddress() const { return local_; }
  std::uint16_t LocalPort() const { return localPort_; }
  int ReceiveBufferSize() const { return receiveBuffer_; }  // as granted by the kernel

 private:
  int fd_ = -1;
  protocol::Ipv4 local_ = 0;
  std::uint16_t localPort_ = 0;
  int receiveBuffer_ = 0;
};

}  // namespace client
