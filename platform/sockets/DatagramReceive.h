// SPDX-License-Identifier: MIT
#pragma once
// Receiving datagrams on a thread that another thread must be able to stop.
//
// A receive thread blocks until a datagram is waiting or its WakeEvent is
// set, so closing a transport never has to close the socket under a thread
// that is still using it. Datagrams longer than the caller's buffer are
// recognised (the kernel reports the truncation) so that they can be dropped
// whole instead of being passed on cut short.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/sockets/WinSock.h"

namespace platform {

// A level-triggered wake-up: once set it stays set until Reset.
class WakeEvent {
 public:
  WakeEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeEvent() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  bool IsValid() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  void Set() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
  }
  void Reset() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &value, sizeof value);
  }

 private:
  int fd_;
};

enum class ReceiveOutcome {
  Datagram,   // `length` bytes from `sender` are in the buffer
  Oversized,  // a datagram longer than the buffer arrived and was discarded
  Woken,      // the wake event is set
  Failed,     // the wait or the receive failed; nothing was taken
};

struct ReceiveResult {
  ReceiveOutcome outcome = ReceiveOutcome::Failed;
  int length = 0;
  sockaddr_in sender{};
};

// Waits until a datagram is waiting on `socket` or `wake` is set, then takes
// one datagram of at most `capacity` bytes. A set wake event wins over a
// waiting datagram.
inline ReceiveResult ReceiveOrWake(SOCKET socket, const WakeEvent& wake, char* buffer, int capacity) {
  ReceiveResult result;
  pollfd waits[2] = {{socket, POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
  if (::poll(waits, 2, -1) < 0) return result;
  if (waits[1].revents != 0) {
    result.outcome = ReceiveOutcome::Woken;
    return result;
  }
  iovec part{buffer, static_cast<std::size_t>(capacity)};
  msghdr message{};
  message.msg_name = &result.sender;
  message.msg_namelen = sizeof result.sender;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Non-blocking: the datagram poll saw may have gone meanwhile (a checksum
  // failure discards it), and the thread must then wait again, not block here.
  const ssize_t received = ::recvmsg(socket, &message, MSG_DONTWAIT);
  if (received < 0) return result;
  if (message.msg_flags & MSG_TRUNC) {
    result.outcome = ReceiveOutcome::Oversized;
    return result;
  }
  result.outcome = ReceiveOutcome::Datagram;
  result.length = static_cast<int>(received);
  return result;
}

}  // namespace platform
