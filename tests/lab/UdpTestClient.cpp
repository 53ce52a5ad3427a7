// SPDX-License-Identifier: MIT
#include "tests/lab/UdpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lab {
namespace {
// Takes a numeric IPv4 address, since inet_pton looks no names up, and a port in host byte order.
sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
  return endpoint;
}
}  // namespace

UdpTestClient::UdpTestClient(const std::string& localAddress) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // Port 0 lets the kernel choose a free port, which LocalPort() reads back.
  const sockaddr_in local = Endpoint(localAddress, 0);
  bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

UdpTestClient::~UdpTestClient() { close(fd_); }

bool UdpTestClient::Send(const std::vector<std::uint8_t>& bytes, const std::string& address, std::uint16_t port) {
  const sockaddr_in to = Endpoint(address, port);
  // True means the kernel took the whole datagram, not that it arrived.
  return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(bytes.size());
}

std::uint16_t UdpTestClient::LocalPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

bool UdpTestClient::Receive(Datagram* datagram, std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  // A time-out (0) and a poll error (-1) both end here, with the caller's datagram untouched.
  if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  std::uint8_t buffer[2048];
  sockaddr_in source{};
  socklen_t length = sizeof source;
  const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&source), &length);
  // Zero is no failure: an empty datagram is valid and gives empty bytes.
  if (n < 0) return false;
  char address[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &source.sin_addr, address, sizeof address);
  datagram->bytes.assign(buffer, buffer + n);
  datagram->from = std::string(address) + ":" + std::to_string(ntohs(source.sin_port));
  return true;
}

}  // namespace lab
