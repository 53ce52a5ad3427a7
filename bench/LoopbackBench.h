#pragma once
// What the UDP benchmarks share: a bare socket on 127.0.0.1, a pump for the
// GUI thread's event loop, and the figures each benchmark records beside the
// floor it is compared with, printed together at the end of one run.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "transport/UDPComm.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longest wait for anything on loopback before a run gives up with an error
// instead of hanging.
constexpr auto PATIENCE = 3s;

// A bare UDP socket on 127.0.0.1 with a port the system picks. Receives give
// up after PATIENCE so a lost datagram ends a run rather than hanging it.
class LoopbackSocket {
 public:
  LoopbackSocket() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof address_;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
    const timeval patience{std::chrono::seconds(PATIENCE).count(), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  // The same kernel buffer CUDPComm asks for, so both sides of a burst
  // comparison can hold the same backlog.
  void GrowReceiveBuffer() {
    const int bytes = CUDPComm::RECEIVE_BUFFER_REQUEST;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }

  // Ends a Receive blocked on another thread (it then gives -1).
  void Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

  unsigned int Port() const { return ntohs(address_.sin_port); }
  const sockaddr_in& Address() const { return address_; }

  bool SendTo(const sockaddr_in& to, const std::uint8_t* bytes, std::size_t length) const {
    return ::sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
  }
  bool SendTo(const sockaddr_in& to, const std::vector<std::uint8_t>& bytes) const {
    return SendTo(to, bytes.data(), bytes.size());
  }

  // Byte count of the next datagram (-1 on timeout); `from` gets its sender.
  ssize_t Receive(sockaddr_in* from = nullptr) {
    socklen_t length = sizeof(sockaddr_in);
    return ::recvfrom(fd_, buffer_, sizeof buffer_, 0, reinterpret_cast<sockaddr*>(from),
                      from != nullptr ? &length : nullptr);
  }
  const std::uint8_t* Received() const { return buffer_; }

 private:
  int fd_;
  sockaddr_in address_{};
  std::uint8_t buffer_[CUDPComm::SLOT_SIZE] = {};
};

// Runs the GUI event loop until `done` holds; false when PATIENCE passes
// first. The loop sleeps in the event dispatcher until a notification
// arrives; a slow timer wakes it now and then only to look at the clock.
class GuiPump {
 public:
  GuiPump() { deadlineCheck_.start(100ms); }

  template <typename Done>
  bool Until(Done done) {
    const auto deadline = Clock::now() + PATIENCE;
    while (!done()) {
      if (Clock::now() >= deadline) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
  }

 private:
  QTimer deadlineCheck_;
};

// Nanoseconds per unit of a figure from its latest complete run.
struct Figure {
  const char* label;
  double nanosecondsPerUnit = 0;
};

// A measured figure and the floor it is compared with; main prints every
// pair once all benchmarks have run.
struct Comparison {
  const Figure* floor;
  const Figure* measured;
};
std::vector<Comparison>& Comparisons();

// Records `units` exchanges or datagrams per iteration into `figure` when
// the run completes, and sets the run's "x_floor" counter when its floor has
// run (floors are registered, and so run, first). Times the whole benchmark
// loop unless the caller adds the time it measured itself with Add.
class FigureTimer {
 public:
  FigureTimer(benchmark::State& state, Figure& figure, const Figure* floor, double units)
      : state_(state), figure_(figure), floor_(floor), units_(units), start_(Clock::now()) {}
  ~FigureTimer();
  FigureTimer(const FigureTimer&) = delete;
  FigureTimer& operator=(const FigureTimer&) = delete;

  void Add(Clock::duration measured) { measured_ += measured; }

 private:
  benchmark::State& state_;
  Figure& figure_;
  const Figure* floor_;
  double units_;
  Clock::time_point start_;
  Clock::duration measured_{};
};

}  // namespace bench
