// SPDX-License-Identifier: MIT
#pragma once
// The devices on UDP: one socket plays every device. IP_PKTINFO tells which
// local address a datagram was sent to (a device's own address, or a
// broadcast that reaches them all), and each answer leaves from the
// answering device's own address (ipi_spec_dst), as if it came from a
// separate box. Every address played must be assigned to a local interface:
// one a restart moves a device to as well (FollowMove).

#include <cstdint>
#include <string>

#include "posix/Result.h"
#include "tools/device/FrameLog.h"
#include "tools/device/Scheduler.h"
#include "tools/device/Simulator.h"

namespace device {

class UdpFrontEnd {
 public:
  UdpFrontEnd(Simulator& simulator, Scheduler& scheduler, FrameLog& log);
  ~UdpFrontEnd();
  UdpFrontEnd(const UdpFrontEnd&) = delete;
  UdpFrontEnd& operator=(const UdpFrontEnd&) = delete;

  // Binds to address:port (port 0: the system picks one, see Port()).
  posix::Status Open(protocol::Ipv4 address, std::uint16_t port);
  int Fd() const { return fd_; }
  std::uint16_t Port() const { return port_; }

  // Reads and answers every datagram waiting on the socket.
  void OnReadable();

  // Device `index` moved from `before` to the address it now runs with:
  // with `assign`, the address is added beside the old one when no
  // interface holds it (InterfaceAddress.h); a move to an address that
  // stays foreign is reported on standard error, as nothing reaches it.
  void FollowMove(std::size_t index, protocol::Ipv4 before, bool assign);

 private:
  void Answer(std::size_t device, const protocol::Bytes& frame, const std::string& peer, std::uint32_t peerAddress,
              std::uint16_t peerPort);
  void SendFrom(protocol::Ipv4 device, std::uint32_t peerAddress, std::uint16_t peerPort, const std::string& peer,
                const protocol::Bytes& bytes);

  Simulator& simulator_;
  Scheduler& scheduler_;
  FrameLog& log_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace device
