// SPDX-License-Identifier: MIT
#include "ctl/tests/ClaimingDevices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protocol/Frame.h"
#include "protocol/Settings.h"
#include "protocol/SettingsTable.h"

namespace ctltest {
namespace {

// Plays many devices through one UDP socket served by one thread. The constructor opens and binds
// the socket inside the device namespace and then starts the thread; a socket stays in the
// namespace it was created in, so the thread need not enter it. Serve recovers the address each
// datagram was sent to, and Answer picks the devices that address concerns and sends each one's
// frame from that device's own address. The device list does not change after construction, so the
// thread reads it without a lock.
protocol::Bytes Reply(std::uint8_t code, protocol::Bytes payload) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

}  // namespace

protocol::Settings SettingsOf(const ClaimingDevice& device) {
  // The mode byte as the device gives it: a faulty device may give neither static nor dhcp.
  return protocol::Settings{static_cast<protocol::AddressMode>(device.mode), device.claim, 0xFFFFFF00u, 0xC6120001u, device.mac};
}

// The settings table gets the first say; the search and the final query are handled after it, the
// latter with an empty payload.
std::optional<protocol::Bytes> ReplyOf(const ClaimingDevice& device, std::uint8_t code) {
  if (auto answer = protocol::AnswerSettingQuery(code, SettingsOf(device))) return Reply(code, std::move(*answer));
  if (code == protocol::CMD_SEARCH) return Reply(code, protocol::AddressPayload(device.claim));
  if (code == protocol::CMD_QUERY_FINAL) return Reply(code, {});
  return std::nullopt;
}

ClaimingDevices::ClaimingDevices(const lab::LabNetwork& lab, std::vector<ClaimingDevice> devices)
    : devices_(std::move(devices)) {
  lab::NamespaceScope inDevice = lab.EnterDevice(&error_);
  if (!inDevice.Entered()) return;
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // The socket is bound to all addresses, so the destination of a datagram is known only from this
  // control message.
  setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(23);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error_ = std::string("bind 0.0.0.0:23 in the device side: ") + std::strerror(errno);
    close(fd_);
    // Makes Ready() false and keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

ClaimingDevices::~ClaimingDevices() {
  // The thread must have ended before the socket closes, as it may still be polling or sending on
  // it. The 50 ms poll timeout bounds how long it takes to notice the flag when idle.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void ClaimingDevices::Serve() {
  while (!stop_) {
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, 50) <= 0) continue;
    std::uint8_t buffer[2048];
    sockaddr_in peer{};
    iovec io{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr header{&peer, sizeof peer, &io, 1, control, sizeof control, 0};
    const ssize_t length = recvmsg(fd_, &header, 0);
    // Answer reads the code at frame[1] without a length check, so short datagrams and receive
    // errors have to stop here.
    if (length < static_cast<ssize_t>(protocol::FRAME_OVERHEAD)) continue;
    protocol::Ipv4 destination = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        destination = ntohl(info.ipi_addr.s_addr);
      }
    }
    Answer(destination, protocol::Bytes(buffer, buffer + length), peer);
  }
}

void ClaimingDevices::Answer(protocol::Ipv4 destination, const protocol::Bytes& frame, const sockaddr_in& to) const {
  const std::uint8_t code = frame[1];
  for (const ClaimingDevice& device : devices_) {
    const bool search = code == protocol::CMD_SEARCH && destination == 0xFFFFFFFFu;
    // There is no break after a match, so devices that share an address each send a reply.
    if (!search && destination != device.address) continue;
    std::optional<protocol::Bytes> answer = ReplyOf(device, code);
    if (!answer) continue;
    protocol::Bytes& reply = *answer;
    // From the device's own address, as a device would answer.
    iovec io{reply.data(), reply.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    sockaddr_in peer = to;
    msghdr header{&peer, sizeof peer, &io, 1, control, sizeof control, 0};
    cmsghdr* c = CMSG_FIRSTHDR(&header);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // On sending, this field selects the source address; the interface index stays zero, which
    // leaves the route to the kernel.
    info.ipi_spec_dst.s_addr = htonl(device.address);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    sendmsg(fd_, &header, 0);
  }
}

}  // namespace ctltest
