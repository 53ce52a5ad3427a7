// SPDX-License-Identifier: MIT
// How much the UDP receive path costs on top of the sockets themselves.
//
// A peer socket on 127.0.0.1 plays the device. Through CUDPComm each datagram
// goes: receive thread -> ring slot -> WM_UDP_RECEIVED to the owner window on
// the GUI thread -> the handler reads it with UDPReadBuf and answers with
// UDPSend, exactly as the dialog's query chain does. The floor is the same
// exchange between two bare POSIX sockets in one thread, measured in the same
// run, so the "x_floor" counter (CUDPComm time / floor time) carries over
// between machines better than the absolute figures do.
//
// Two shapes:
//   RoundTrip  one datagram in, one answer out, then the next.
//   Burst      the peer sends N datagrams at once (thousands of devices
//              answering a search); every one must arrive; time per datagram.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "transport/UDPComm.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Longest wait for anything on loopback before a run gives up with an error
// instead of hanging.
constexpr auto PATIENCE = 3s;

// What the device sends (its reply to the address query) and what the owner
// answers with (the next query of the chain).
const std::vector<std::uint8_t> DEVICE_REPLY = [] {
  const std::uint8_t address[4] = {198, 18, 0, 10};
  return BuildCommandFrame(CMD_QUERY_IP, address, 4);
}();
const std::vector<std::uint8_t> OWNER_QUERY = BuildCommandFrame(CMD_QUERY_MASK);

// The search replies of `count` devices; each payload is its device's address.
std::vector<std::vector<std::uint8_t>> SearchReplies(int count) {
  std::vector<std::vector<std::uint8_t>> replies;
  for (int device = 0; device < count; ++device) {
    const std::uint8_t address[4] = {198, 18, static_cast<std::uint8_t>(device >> 8),
                                     static_cast<std::uint8_t>(device & 0xFF)};
    replies.push_back(BuildCommandFrame(CMD_SEARCH, address, 4));
  }
  return replies;
}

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

  unsigned int Port() const { return ntohs(address_.sin_port); }
  const sockaddr_in& Address() const { return address_; }

  bool SendTo(const sockaddr_in& to, const std::vector<std::uint8_t>& bytes) const {
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Byte count of the next datagram (-1 on timeout); `from` gets its sender.
  ssize_t Receive(sockaddr_in* from = nullptr) {
    socklen_t length = sizeof(sockaddr_in);
    return ::recvfrom(fd_, buffer_, sizeof buffer_, 0, reinterpret_cast<sockaddr*>(from),
                      from != nullptr ? &length : nullptr);
  }

 private:
  int fd_;
  sockaddr_in address_{};
  char buffer_[CUDPComm::SLOT_SIZE] = {};
};

// Stands in for the dialog: each notification reads one datagram and, when
// answering, sends the next query back through the endpoint.
class OwnerWindow : public CWnd {
 public:
  explicit OwnerWindow(CUDPComm& endpoint) : endpoint_(endpoint) {}
  ~OwnerWindow() override { ReleasePendingSends(); }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;

  bool answer = true;
  long datagramsRead = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message != WM_UDP_RECEIVED) return 0;
    char datagram[CUDPComm::SLOT_SIZE];
    if (endpoint_.UDPReadBuf(datagram, sizeof datagram) > 0) ++datagramsRead;
    if (answer) endpoint_.UDPSend(query_.data(), static_cast<int>(query_.size()));
    return 0;
  }

 private:
  CUDPComm& endpoint_;
  std::vector<char> query_{OWNER_QUERY.begin(), OWNER_QUERY.end()};
};

// Runs the GUI event loop until `done` holds; false when PATIENCE passes
// first. The loop sleeps in the event dispatcher until a notification is
// posted; a slow timer wakes it now and then only to look at the clock.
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

// The peer, a CUDPComm endpoint opened towards it, and the owner window.
// The endpoint speaks first, as the tool does, so the peer learns where to
// send.
class EndpointUnderTest {
 public:
  EndpointUnderTest() : owner(endpoint) {}
  ~EndpointUnderTest() { endpoint.UDPClose(); }

  bool Open() {
    if (endpoint.UDPConnect(&owner, peer.Port(), "127.0.0.1", "127.0.0.1") != 1) return false;
    std::vector<char> hello(OWNER_QUERY.begin(), OWNER_QUERY.end());
    if (endpoint.UDPSend(hello.data(), static_cast<int>(hello.size())) < 0) return false;
    return peer.Receive(&endpointAddress) > 0;
  }

  LoopbackSocket peer;
  CUDPComm endpoint;
  OwnerWindow owner;
  sockaddr_in endpointAddress{};
  GuiPump pump;
};

// Nanoseconds per unit of each figure from its latest run, for the x_floor
// counters and the closing summary. Floors are registered (and so run) first.
struct Figure {
  const char* label;
  double nanosecondsPerUnit = 0;
};
Figure roundTripFloor{"round trip, bare sockets"};
Figure roundTripUdpComm{"round trip, CUDPComm"};
Figure burstFloor{"burst, bare sockets, per datagram"};
Figure burstUdpComm{"burst, CUDPComm, per datagram"};

// Times the benchmark loop itself: `units` exchanges or datagrams per
// iteration. Recorded only for a complete run.
class FigureTimer {
 public:
  FigureTimer(benchmark::State& state, Figure& figure, const Figure* floor, double units)
      : state_(state), figure_(figure), floor_(floor), units_(units), start_(Clock::now()) {}
  ~FigureTimer() {
    if (state_.error_occurred() || state_.iterations() == 0) return;
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start_;
    figure_.nanosecondsPerUnit = elapsed.count() / (static_cast<double>(state_.iterations()) * units_);
    if (floor_ != nullptr && floor_->nanosecondsPerUnit > 0) {
      state_.counters["x_floor"] = figure_.nanosecondsPerUnit / floor_->nanosecondsPerUnit;
    }
  }
  FigureTimer(const FigureTimer&) = delete;
  FigureTimer& operator=(const FigureTimer&) = delete;

 private:
  benchmark::State& state_;
  Figure& figure_;
  const Figure* floor_;
  double units_;
  Clock::time_point start_;
};

void RoundTripBareSockets(benchmark::State& state) {
  LoopbackSocket peer;
  LoopbackSocket endpoint;
  sockaddr_in from{};
  FigureTimer timer(state, roundTripFloor, nullptr, 1);
  for (auto _ : state) {
    const bool done = peer.SendTo(endpoint.Address(), DEVICE_REPLY) && endpoint.Receive(&from) > 0 &&
                      endpoint.SendTo(from, OWNER_QUERY) && peer.Receive() > 0;
    if (!done) {
      state.SkipWithError("a datagram on 127.0.0.1 did not arrive");
      break;
    }
  }
}

void RoundTripUdpComm(benchmark::State& state) {
  EndpointUnderTest under;
  if (!under.Open()) {
    state.SkipWithError("cannot open CUDPComm towards a peer on 127.0.0.1");
    return;
  }
  FigureTimer timer(state, roundTripUdpComm, &roundTripFloor, 1);
  for (auto _ : state) {
    const long before = under.owner.datagramsRead;
    const bool done = under.peer.SendTo(under.endpointAddress, DEVICE_REPLY) &&
                      under.pump.Until([&] { return under.owner.datagramsRead > before; }) &&
                      under.peer.Receive() > 0;
    if (!done) {
      state.SkipWithError("the exchange through CUDPComm did not complete");
      break;
    }
  }
}

void BurstBareSockets(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LoopbackSocket peer;
  LoopbackSocket endpoint;
  endpoint.GrowReceiveBuffer();
  const auto replies = SearchReplies(count);
  FigureTimer timer(state, burstFloor, nullptr, count);
  for (auto _ : state) {
    for (const auto& reply : replies) peer.SendTo(endpoint.Address(), reply);
    int received = 0;
    while (received < count && endpoint.Receive() > 0) ++received;
    if (received < count) {
      state.SkipWithError(("lost " + std::to_string(count - received) + " datagrams").c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BurstUdpComm(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  EndpointUnderTest under;
  under.owner.answer = false;
  if (!under.Open()) {
    state.SkipWithError("cannot open CUDPComm towards a peer on 127.0.0.1");
    return;
  }
  const auto replies = SearchReplies(count);
  FigureTimer timer(state, burstUdpComm, &burstFloor, count);
  for (auto _ : state) {
    const long target = under.owner.datagramsRead + count;
    for (const auto& reply : replies) under.peer.SendTo(under.endpointAddress, reply);
    if (!under.pump.Until([&] { return under.owner.datagramsRead >= target; })) {
      const std::string lost = "lost " + std::to_string(target - under.owner.datagramsRead) +
                               " datagrams; receive buffer granted: " +
                               std::to_string(under.endpoint.UDPReceiveBufferSize()) + " bytes";
      state.SkipWithError(lost.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// Everything runs on the GUI thread, which is the thread the owner window
// serves; real time is the figure since the work is split across threads.
BENCHMARK(RoundTripBareSockets)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RoundTripUdpComm)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BurstBareSockets)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BurstUdpComm)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintSummary(const Figure& floor, const Figure& measured) {
  if (floor.nanosecondsPerUnit <= 0 || measured.nanosecondsPerUnit <= 0) return;
  std::printf("%s: %.2f us; %s: %.2f us; ratio %.1fx\n", measured.label, measured.nanosecondsPerUnit / 1000,
              floor.label, floor.nanosecondsPerUnit / 1000, measured.nanosecondsPerUnit / floor.nanosecondsPerUnit);
}

}  // namespace

int main(int argc, char** argv) {
  // No window is ever shown; the event loop is all that is needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  std::fflush(stdout);
  PrintSummary(roundTripFloor, roundTripUdpComm);
  PrintSummary(burstFloor, burstUdpComm);
  benchmark::Shutdown();
  return 0;
}
