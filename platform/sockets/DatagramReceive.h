// SPDX-License-Identifier: MIT
#pragma once
// Receiving datagrams on a thread that another thread must be able to stop.
//
// A receive thread sleeps until a datagram is waiting or its WakeEvent is
// set, so closing a transport never has to close the socket under a thread
// that is still using it; it then takes everything waiting without blocking.
// Datagrams longer than the caller's buffer are recognised (the kernel
// reports the truncation) so that they can be dropped whole instead of being
// passed on cut short.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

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
  // Sleeps until the event is set (at once when it already is); an
  // interrupted wait returns early, so callers look at their condition again.
  void Wait() const {
    pollfd wait{fd_, POLLIN, 0};
    ::poll(&wait, 1, -1);
  }

 private:
  int fd_;
};

struct WaitResult {
  bool datagramWaiting = false;  // something waits on the socket
  bool woken = false;            // the wake event is set
};

// Sleeps until a datagram waits on `socket` or `wake` is set; both may hold.
// An interrupted wait gives neither.
inline WaitResult WaitForDatagramOrWake(SOCKET socket, const WakeEvent& wake) {
  pollfd waits[2] = {{socket, POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
  if (::poll(waits, 2, -1) < 0) return {};
  return {waits[0].revents != 0, waits[1].revents != 0};
}

// For the thread that drains a socket: asks the scheduler for short time
// slices, so that when a datagram wakes it on a core where another thread
// is busy (the owner's thread painting or in a long handler), it runs at
// once instead of when that thread's slice is used up. A kernel without
// the request, or a refusal, leaves the thread as it was; it needs no
// privilege.
inline void AskForPromptWakeUps() {
  // The system call's own record (its first version), which glibc does not
  // declare and whose kernel header clashes with <sched.h>.
  struct {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // for the normal policy: the slice asked for, in ns
    std::uint64_t deadline;
    std::uint64_t period;
  } attributes{};
  static_assert(sizeof attributes == 48);
  attributes.size = sizeof attributes;
  attributes.policy = 0;         // SCHED_OTHER, the normal policy, as before
  attributes.runtime = 100'000;  // the shortest slice the kernel grants
  [[maybe_unused]] const long result = ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

// Takes, without waiting, the datagrams queued on `socket`, a batch per
// system call, until none is left or `most` were taken, and hands each one
// of at most `Capacity` bytes to `take(bytes, length, sender)`; a longer one
// is discarded whole. Gives how many datagrams left the socket.
template <int Capacity, typename Take>
int ReceiveWaiting(SOCKET socket, int most, Take take) {
  constexpr int BATCH = 32;
  char buffers[BATCH][Capacity];
  iovec parts[BATCH];
  sockaddr_in senders[BATCH];
  mmsghdr messages[BATCH];
  int taken = 0;
  while (taken < most) {
    std::memset(messages, 0, sizeof messages);
    for (int i = 0; i < BATCH; ++i) {
      parts[i] = {buffers[i], Capacity};
      messages[i].msg_hdr.msg_name = &senders[i];
      messages[i].msg_hdr.msg_namelen = sizeof senders[i];
      messages[i].msg_hdr.msg_iov = &parts[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int received = ::recvmmsg(socket, messages, BATCH, MSG_DONTWAIT, nullptr);
    if (received <= 0) break;  // nothing left (or a failure, which the next wait sees again)
    for (int i = 0; i < received; ++i) {
      if (messages[i].msg_hdr.msg_flags & MSG_TRUNC) continue;
      take(buffers[i], static_cast<int>(messages[i].msg_len), senders[i]);
    }
    taken += received;
    if (received < BATCH) break;
  }
  return taken;
}

}  // namespace platform
