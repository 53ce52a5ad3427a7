// SPDX-License-Identifier: MIT
// Connect and Query until the final reply, as the dialog does it.
//
// A scripted device on 127.0.0.1 (its own thread) answers each query of the
// chain: IP mode, address, mask, gateway, MAC and the final query. Chronel's
// figure opens a CUDPComm towards it and presses Query through the real
// DeviceProtocol: each reply crosses the receive thread and the hand-off to
// the GUI thread, is assembled and dispatched, and asks for the next setting,
// until the final reply has been handled. The close that follows is not
// timed. The floor is six bare round trips from one socket in the GUI thread
// against the same device, measured in the same run.

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "bench/LoopbackBench.h"
#include "dialog/DeviceProtocol.h"
#include "platform/core/Wnd.h"
#include "protocol/Frame.h"
#include "transport/SerialPort.h"
#include "transport/UDPComm.h"

namespace {

using namespace bench;

constexpr int CHAIN_LENGTH = 6;

// The queries of the chain in order, and the device's reply to each.
const std::vector<std::uint8_t> CHAIN_QUERIES = {protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP,  protocol::CMD_QUERY_MASK,
                                                 protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC, protocol::CMD_QUERY_FINAL};

std::map<std::uint8_t, std::vector<std::uint8_t>> DeviceReplies() {
  const std::uint8_t mode[] = {0x01};
  const std::uint8_t address[] = {198, 18, 0, 20};
  const std::uint8_t mask[] = {255, 255, 255, 0};
  const std::uint8_t gateway[] = {198, 18, 0, 1};
  const std::uint8_t mac[] = {0x02, 0x00, 0x5E, 0x00, 0x00, 0x14};
  return {
      {protocol::CMD_QUERY_IP_MODE, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP_MODE, mode, 1)},
      {protocol::CMD_QUERY_IP, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP, address, 4)},
      {protocol::CMD_QUERY_MASK, protocol::BuildCommandFrame(protocol::CMD_QUERY_MASK, mask, 4)},
      {protocol::CMD_QUERY_GATEWAY, protocol::BuildCommandFrame(protocol::CMD_QUERY_GATEWAY, gateway, 4)},
      {protocol::CMD_QUERY_MAC, protocol::BuildCommandFrame(protocol::CMD_QUERY_MAC, mac, 6)},
      {protocol::CMD_QUERY_FINAL, protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL)},
  };
}

// The device: answers every command whose code it knows, on its own thread.
class ScriptedDevice {
 public:
  ScriptedDevice() : replies_(DeviceReplies()), thread_([this] { Serve(); }) {}
  ~ScriptedDevice() {
    stopping_ = true;
    socket_.Shutdown();
    thread_.join();
  }
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;

  unsigned int Port() const { return socket_.Port(); }
  const sockaddr_in& Address() const { return socket_.Address(); }

 private:
  void Serve() {
    while (!stopping_) {
      sockaddr_in sender{};
      if (socket_.Receive(&sender) < 2) continue;
      const auto reply = replies_.find(socket_.Received()[1]);
      if (reply != replies_.end()) socket_.SendTo(sender, reply->second);
    }
  }

  LoopbackSocket socket_;
  const std::map<std::uint8_t, std::vector<std::uint8_t>> replies_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The dialog's controls, left untouched: the chain's cost is the protocol's
// and the transport's.
class SilentHost : public HostWindow {
 public:
  void SetAddress(AddressControl, DWORD) override {}
  DWORD GetAddress(AddressControl) override { return 0; }
  void SetRadioCheck(IpModeRadio, bool) override {}
  bool IsRadioChecked(IpModeRadio) override { return false; }
  void SetMacText(const CString&) override {}
  void AddDeviceLine(const CString&) override {}
  void TransferIn() override {}
  void TransferOut() override {}
  int ShowMessage(const CString&, const char*, UINT) override { return IDOK; }
};

// Hands WM_UDP_RECEIVED to the protocol, as the main dialog does, and counts
// the replies handled.
class DialogWindow : public CWnd {
 public:
  explicit DialogWindow(DeviceProtocol& protocol) : protocol_(protocol) {}
  ~DialogWindow() override { MarkUnreachable(); }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  long repliesHandled = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_UDP_RECEIVED) return 0;
    ++repliesHandled;
    return protocol_.OnUdpReceived(wParam, lParam);
  }

 private:
  DeviceProtocol& protocol_;
};

Figure queryFloor{"connect + query, six bare round trips"};
Figure queryChronel{"connect + query until the final reply, Chronel"};
const bool queryChainComparisonRegistered = [] {
  Comparisons().push_back({&queryFloor, &queryChronel});
  return true;
}();

void QueryChainBareSockets(benchmark::State& state) {
  ScriptedDevice device;
  LoopbackSocket endpoint;
  std::vector<std::vector<std::uint8_t>> queries;
  for (std::uint8_t code : CHAIN_QUERIES) queries.push_back(protocol::BuildCommandFrame(code));
  FigureTimer timer(state, queryFloor, nullptr, 1);
  for (auto _ : state) {
    for (const auto& query : queries) {
      if (!endpoint.SendTo(device.Address(), query) || endpoint.Receive() <= 0) {
        state.SkipWithError("the scripted device on 127.0.0.1 did not answer");
        return;
      }
    }
  }
}

void QueryChainChronel(benchmark::State& state) {
  ScriptedDevice device;
  SilentHost host;
  CSerialPort serial;
  CUDPComm udp;
  DeviceProtocol protocol(host, udp, serial);
  DialogWindow dialog(protocol);
  GuiPump pump;
  FigureTimer timer(state, queryChronel, &queryFloor, 1);
  for (auto _ : state) {
    const long target = dialog.repliesHandled + CHAIN_LENGTH;
    const auto start = Clock::now();
    if (udp.UDPConnect(&dialog, device.Port(), "127.0.0.1", "127.0.0.1") != 1) {
      state.SkipWithError("cannot open CUDPComm towards the device on 127.0.0.1");
      return;
    }
    protocol.connectionMode = ConnectionMode::Udp;
    protocol.OnQuery();
    const bool finished = pump.Until([&] { return dialog.repliesHandled >= target; });
    const auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    timer.Add(elapsed);
    udp.UDPClose();
    protocol.connectionMode = ConnectionMode::None;
    if (!finished) {
      state.SkipWithError("the query chain did not reach its final reply");
      return;
    }
  }
}

BENCHMARK(QueryChainBareSockets)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(QueryChainChronel)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
