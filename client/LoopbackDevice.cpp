// SPDX-License-Identifier: MIT
#include "client/LoopbackDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/Frame.h"
#include "protocol/SettingsTable.h"

namespace client {
namespace {

constexpr protocol::Ipv4 LOOPBACK = 0x7F000001u;

protocol::Bytes Frame(std::uint8_t code, protocol::Bytes payload) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

}  // namespace

// The script keeps its own copy of `settings`. Changes and factory resets are acknowledged with
// success, but their payload is not read and nothing is stored, so later queries still answer with
// the values given here.
DeviceScript StandardDevice(protocol::Settings settings) {
  return [settings](const protocol::Bytes& datagram) mutable -> std::vector<ScriptedReply> {
    // The size is tested first, so an empty datagram returns before its first byte is read. What
    // fails either test gets no reply at all, which a client sees as a timeout.
    if (datagram.size() < protocol::FRAME_OVERHEAD || datagram[0] != protocol::FRAME_START) return {};
    const std::uint8_t code = datagram[1];
    if (auto answer = protocol::AnswerSettingQuery(code, settings)) return {{{}, Frame(code, std::move(*answer))}};
    switch (code) {
      case protocol::CMD_SEARCH: return {{{}, Frame(code, protocol::AddressPayload(settings.address))}};
      case protocol::CMD_QUERY_FINAL: return {{{}, Frame(code, {})}};
      case protocol::CMD_SET_IP_MODE:
      case protocol::CMD_SET_IP:
      case protocol::CMD_SET_MASK:
      case protocol::CMD_SET_GATEWAY:
      case protocol::CMD_FACTORY_RESET: return {{{}, Frame(code, {protocol::STATUS_SUCCESS})}};
      default: return {};
    }
  };
}

// Port 0 lets the system pick a free port, and getsockname then reads back which one. If any of
// the socket calls fails, no thread is started and the socket is closed. The members Serve() reads
// are set before the thread starts.
LoopbackDevice::LoopbackDevice(DeviceScript script) : script_(std::move(script)) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  stop_ = eventfd(0, EFD_CLOEXEC);
  fd_ = fd;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

// The order matters: the write wakes the thread from either of its polls, join waits until it has
// left Serve(), and only then are the descriptors closed. Closed earlier, their numbers could be
// reused while the thread still polls them.
LoopbackDevice::~LoopbackDevice() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  if (stop_ >= 0) close(stop_);
}

Peer LoopbackDevice::Address() const { return Peer{LOOPBACK, port_}; }

// Returns a copy made under the lock, since the serving thread may append while the caller reads.
std::vector<protocol::Bytes> LoopbackDevice::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void LoopbackDevice::Serve() {
  std::uint8_t buffer[2048];
  while (true) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before the socket, so a stop wins over datagrams still waiting. The event is never
    // read back and so stays readable for whichever poll comes next.
    if (fds[1].revents != 0) return;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    const protocol::Bytes datagram(buffer, buffer + n);
    {
      // Recorded before the script runs, so a client that holds a reply will find its request in
      // Received(). The lock ends with this block and is not held through the delays below.
      std::lock_guard lock(mutex_);
      received_.push_back(datagram);
    }
    for (const ScriptedReply& reply : script_(datagram)) {
      if (reply.delay.count() > 0) {
        // Late replies: wait, but give way at once to a stop.
        pollfd stop{stop_, POLLIN, 0};
        // Delays add up, as replies go out one after another: 20 ms and then 30 ms send the second
        // about 50 ms after the datagram was handled. Datagrams that arrive meanwhile wait in the
        // socket.
        if (poll(&stop, 1, static_cast<int>(reply.delay.count())) > 0) return;
      }
      sendto(fd_, reply.bytes.data(), reply.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
  }
}

}  // namespace client
