// SPDX-License-Identifier: MIT
// Preloaded into chronelctl by a test: every receive buffer it asks for is
// capped at 64 KiB, as a machine whose net.core.rmem_max is that low would
// cap it. The cap is machine-wide and not per network namespace, so a test
// must not lower the real one while other programs run.
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

constexpr int CAP = 64 * 1024;

using SetSocketOption = int (*)(int, int, int, const void*, socklen_t);

}  // namespace

extern "C" __attribute__((visibility("default"))) int setsockopt(int fd, int level, int name, const void* value, socklen_t length) {
  static const auto next = reinterpret_cast<SetSocketOption>(dlsym(RTLD_NEXT, "setsockopt"));
  if (level == SOL_SOCKET && (name == SO_RCVBUF || name == SO_RCVBUFFORCE) && length == sizeof(int)) {
    const int capped = std::min(*static_cast<const int*>(value), CAP);
    return next(fd, level, SO_RCVBUF, &capped, sizeof capped);
  }
  return next(fd, level, name, value, length);
}
