// SPDX-License-Identifier: MIT
#include "dialog/testing/ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "dialog/testing/FakeHost.h"

namespace dialog_test {

// Plays a device on a loopback UDP socket: a thread records each datagram as hex and answers it
// from the script, which is keyed by the datagram's second byte. The kernel picks the port, since
// none is set before bind, and getsockname reads it back. The thread starts last, once the socket
// and script it uses are ready.
ScriptedPeer::ScriptedPeer(Script script) : script_(std::move(script)) {
  socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("scripted peer: no loopback socket");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ScriptedPeer::~ScriptedPeer() {
  // Shutting the socket down wakes the blocked receive, which then ends the loop.
  ::shutdown(socket_, SHUT_RDWR);
  // Joining before the close keeps the descriptor valid while Serve may still use it.
  thread_.join();
  ::close(socket_);
}

std::vector<std::string> ScriptedPeer::Received() const {
  // Serve appends on its own thread, so the copy is made under the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void ScriptedPeer::SendTo(const sockaddr_in& to, const std::string& hex) const {
  const std::vector<std::uint8_t> bytes = Bytes(hex);
  ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void ScriptedPeer::Serve() {
  for (;;) {
    std::uint8_t frame[512];
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    const ssize_t n =
        ::recvfrom(socket_, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (n <= 0) return;
    {
      // Recording precedes answering, so a test that has seen a reply also finds its request in
      // Received().
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(Hex(frame, static_cast<std::size_t>(n)));
    }
    // A one-byte datagram has no key byte; it is recorded but gets no answer.
    if (n < 2) continue;
    // For "24 10 0D 0A" the key is 0x10.
    const auto answer = script_.find(frame[1]);
    if (answer == script_.end()) continue;
    for (const std::string& datagram : answer->second) {
      const std::vector<std::uint8_t> bytes = Bytes(datagram);
      ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), senderLength);
    }
  }
}

}  // namespace dialog_test
