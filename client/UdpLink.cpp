// SPDX-License-Identifier: MIT
#include "client/UdpLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/UdpSocket.h"

namespace client {
namespace {

// Above the largest payload UDP over IPv4 can carry, so no datagram is cut short.
constexpr std::size_t LARGEST_DATAGRAM = 65536;

// Takes address and port in host byte order, as Peer holds them, and converts both to network
// order.
sockaddr_in SocketAddress(protocol::Ipv4 address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_addr.s_addr = htonl(address);
  socketAddress.sin_port = htons(port);
  return socketAddress;
}

// Reads `errno`, so it has to be called before another system call can change it.
std::string SystemError(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

}  // namespace

UdpLink::~UdpLink() {
  if (fd_ >= 0) close(fd_);
}

posix::Status UdpLink::Open(protocol::Ipv4 local, std::uint16_t port, const std::string& interfaceName) {
  // Non-blocking is what lets Drain read until nothing is left and then return.
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return posix::Failed{SystemError("socket")};
  const int on = 1;
  // Without this option the kernel refuses to send to a broadcast address.
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  receiveBuffer_ = posix::RequestReceiveBuffer(fd_, WANTED_RECEIVE_BUFFER);
  if (!interfaceName.empty()) {
    // Best effort: without the privilege the route for the broadcast decides.
    setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, interfaceName.c_str(), static_cast<socklen_t>(interfaceName.size()));
  }
  const sockaddr_in address = SocketAddress(local, port);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Built before close(), which may overwrite `errno`.
    std::string why = "cannot bind " + protocol::FormatIpv4(local) + ":" + std::to_string(port) + ": " + std::strerror(errno);
    if (errno == EACCES && port < 1024) why += " (a port below 1024 needs root or CAP_NET_BIND_SERVICE)";
    close(fd_);
    // Marks the socket as gone, so the destructor does not close the same number a second time.
    fd_ = -1;
    return posix::Failed{why};
  }
  sockaddr_in bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  local_ = local;
  localPort_ = ntohs(bound.sin_port);
  return posix::Done{};
}

bool UdpLink::Send(const Peer& to, const protocol::Bytes& frame) {
  const sockaddr_in address = SocketAddress(to.address, to.port);
  // True means the kernel accepted the whole datagram, not that it arrived.
  return sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
         static_cast<ssize_t>(frame.size());
}

void UdpLink::Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) {
  // Static to keep 64 KiB off the stack, and shared by every UdpLink on the thread: the bytes
  // given to `take` hold only until the next read, so it must copy what it wants to keep.
  static thread_local std::uint8_t buffer[LARGEST_DATAGRAM];
  while (true) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t length =
        recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Only a negative length ends the loop; an empty datagram has length 0 and is passed on like
    // the others.
    if (length < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: drained; anything else: nothing more to read now
    }
    take(Peer{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, buffer, static_cast<std::size_t>(length));
  }
}

std::string UdpLink::Name(const Peer& peer) const {
  return protocol::FormatIpv4(peer.address) + ":" + std::to_string(peer.port);
}

}  // namespace client
