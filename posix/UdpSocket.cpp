// SPDX-License-Identifier: MIT
#include "posix/UdpSocket.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace posix {
namespace {

std::atomic<int> testingCap{0};

int Granted(int socket) {
  int size = 0;
  socklen_t length = sizeof size;
  ::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &length);
  return size;
}

}  // namespace

int RequestReceiveBuffer(int socket, int bytes) {
  if (const int cap = testingCap.load(std::memory_order_relaxed); cap > 0) {
    // The kernel doubles what it is asked for: half the cap reads back as
    // the cap, unless the system's own limit is lower still.
    const int capped = std::min(bytes, cap / 2);
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &capped, sizeof capped);
    return Granted(socket);
  }
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  // Asked for again only when forced: every opening pays for each call.
  if (const int size = Granted(socket); size >= bytes) return size;
  ::setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
  return Granted(socket);
}

void CapReceiveBufferForTesting(int grantedBytes) { testingCap.store(std::max(grantedBytes, 0)); }

}  // namespace posix
