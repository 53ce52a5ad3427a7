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

#include <string>
#include <vector>

#include "bench/LoopbackBench.h"
#include "protocol/Frame.h"
#include "transport/UDPComm.h"

namespace {

using namespace bench;

// What the device sends (its reply to the address query) and what the owner
// answers with (the next query of the chain).
const std::vector<std::uint8_t> DEVICE_REPLY = [] {
  const std::uint8_t address[4] = {198, 18, 0, 10};
  return protocol::BuildCommandFrame(protocol::CMD_QUERY_IP, address, 4);
}();
const std::vector<std::uint8_t> OWNER_QUERY = protocol::BuildCommandFrame(protocol::CMD_QUERY_MASK);

// The search replies of `count` devices; each payload is its device's address.
std::vector<std::vector<std::uint8_t>> SearchReplies(int count) {
  std::vector<std::vector<std::uint8_t>> replies;
  for (int device = 0; device < count; ++device) {
    const std::uint8_t address[4] = {198, 18, static_cast<std::uint8_t>(device >> 8),
                                     static_cast<std::uint8_t>(device & 0xFF)};
    replies.push_back(protocol::BuildCommandFrame(protocol::CMD_SEARCH, address, 4));
  }
  return replies;
}

// Stands in for the dialog: each notification reads one datagram and, when
// answering, sends the next query back through the endpoint.
class OwnerWindow : public CWnd {
 public:
  explicit OwnerWindow(CUDPComm& endpoint) : endpoint_(endpoint) {}
  ~OwnerWindow() override { MarkUnreachable(); }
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

Figure roundTripFloor{"round trip, bare sockets"};
Figure roundTripUdpComm{"round trip, CUDPComm"};
Figure burstFloor{"burst, bare sockets, per datagram"};
Figure burstUdpComm{"burst, CUDPComm, per datagram"};
const bool udpComparisonsRegistered = [] {
  Comparisons().push_back({&roundTripFloor, &roundTripUdpComm});
  Comparisons().push_back({&burstFloor, &burstUdpComm});
  return true;
}();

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

}  // namespace
