// SPDX-License-Identifier: MIT
#include "tools/device/UdpFrontEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/device/InterfaceAddress.h"

namespace device {
namespace {

// Larger than the 512 bytes the tool reads, so an oversized command is seen
// (and logged) whole rather than cut.
constexpr std::size_t RECEIVE_SIZE = 2048;

// A broadcast answered by thousands of devices leaves in one burst; a big
// send buffer keeps the sends from blocking on it.
constexpr int SEND_BUFFER = 4 * 1024 * 1024;

std::string Endpoint(std::uint32_t address, std::uint16_t port) {
  return protocol::FormatIpv4(address) + ":" + std::to_string(port);
}

// One datagram with room for an IP_PKTINFO control message, for recvmsg
// (which fills peer, bytes and control) and sendmsg (which reads them).
struct PktinfoMessage {
  PktinfoMessage(void* bytes, std::size_t size) : io{bytes, size} {
    header.msg_name = &peer;
    header.msg_namelen = sizeof peer;
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  PktinfoMessage(const PktinfoMessage&) = delete;
  PktinfoMessage& operator=(const PktinfoMessage&) = delete;

  sockaddr_in peer{};
  iovec io;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr header{};
};

}  // namespace

UdpFrontEnd::UdpFrontEnd(Simulator& simulator, Scheduler& scheduler, FrameLog& log)
    : simulator_(simulator), scheduler_(scheduler), log_(log) {}

UdpFrontEnd::~UdpFrontEnd() {
  if (fd_ >= 0) close(fd_);
}

posix::Status UdpFrontEnd::Open(protocol::Ipv4 address, std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return posix::Failed{std::string("cannot create a UDP socket: ") + std::strerror(errno)};
  const int on = 1;
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &SEND_BUFFER, sizeof SEND_BUFFER);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(address);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    return posix::Failed{"cannot bind UDP " + Endpoint(address, port) + ": " + std::strerror(errno)};
  }
  socklen_t length = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  port_ = ntohs(local.sin_port);
  return posix::Done{};
}

void UdpFrontEnd::OnReadable() {
  for (;;) {
    std::uint8_t buffer[RECEIVE_SIZE];
    PktinfoMessage message(buffer, sizeof buffer);
    const ssize_t received = recvmsg(fd_, &message.header, MSG_DONTWAIT);
    if (received < 0) return;  // nothing more waiting (or a transient error)

    std::uint32_t destination = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message.header); c != nullptr; c = CMSG_NXTHDR(&message.header, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        destination = ntohl(info.ipi_addr.s_addr);  // the address in the IP header
      }
    }
    const protocol::Bytes bytes(buffer, buffer + received);
    const std::uint32_t peerAddress = ntohl(message.peer.sin_addr.s_addr);
    const std::uint16_t peerPort = ntohs(message.peer.sin_port);
    const std::string peer = Endpoint(peerAddress, peerPort);
    log_.Received(peer, Endpoint(destination, port_), bytes);

    FrameAssembler assembler;
    const std::vector<protocol::Bytes> frames = assembler.PushAll(bytes);
    for (std::size_t device : simulator_.Devices().Reached(destination)) {
      for (const protocol::Bytes& frame : frames) Answer(device, frame, peer, peerAddress, peerPort);
    }
  }
}

void UdpFrontEnd::Answer(std::size_t device, const protocol::Bytes& frame, const std::string& peer,
                         std::uint32_t peerAddress, std::uint16_t peerPort) {
  const protocol::Ipv4 from = simulator_.Devices().At(device).live.address;
  for (Transmission& t : simulator_.Answer(device, frame)) {
    scheduler_.After(t.delay, [this, from, peerAddress, peerPort, peer, bytes = std::move(t.bytes)] {
      SendFrom(from, peerAddress, peerPort, peer, bytes);
    });
  }
}

void UdpFrontEnd::FollowMove(std::size_t index, protocol::Ipv4 before, bool assign) {
  const LiveSettings& live = simulator_.Devices().At(index).live;
  if (IsLocalAddress(live.address)) return;
  if (assign) {
    const posix::Status added = AssignAddress(live.address, live.mask, before);
    if (added) return;
    std::fprintf(stderr, "chronel-device: %s\n", added.Why().c_str());
  }
  std::fprintf(stderr, "chronel-device: warning: the device that was %s restarted on %s, which no local interface holds: nothing sent there reaches it\n",
               protocol::FormatIpv4(before).c_str(), protocol::FormatIpv4(live.address).c_str());
}

void UdpFrontEnd::SendFrom(protocol::Ipv4 device, std::uint32_t peerAddress, std::uint16_t peerPort,
                           const std::string& peer, const protocol::Bytes& bytes) {
  PktinfoMessage message(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
  message.peer.sin_family = AF_INET;
  message.peer.sin_port = htons(peerPort);
  message.peer.sin_addr.s_addr = htonl(peerAddress);
  cmsghdr* c = CMSG_FIRSTHDR(&message.header);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst.s_addr = htonl(device);  // the source address of the answer
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  // Logged before it leaves, so whoever has the answer finds it in the log.
  log_.Sent(Endpoint(device, port_), peer, bytes);
  // The socket is blocking for sends: a full send buffer makes a large burst
  // wait rather than drop answers.
  if (sendmsg(fd_, &message.header, 0) < 0) {
    std::fprintf(stderr, "chronel-device: send from %s to %s failed: %s\n", protocol::FormatIpv4(device).c_str(),
                 peer.c_str(), std::strerror(errno));
  }
}

}  // namespace device
