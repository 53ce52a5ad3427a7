// SPDX-License-Identifier: MIT
// The real main dialog under a flood of datagrams on 127.0.0.1: a bare
// sender socket fires at the dialog's open endpoint while the dialog handles
// what arrives, its endpoint is opened and closed a thousand times, and
// dialogs are destroyed in the middle of it. Afterwards nothing is left open
// and the query chain still runs to its end against a scripted device.
// Nothing is sent to the broadcast address: the Search opening is made
// directly on 127.0.0.1, without the search frame.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialog/ChronelDlg.h"
#include "dialog/driver/DialogDriver.h"
#include "dialog/testing/ScriptedPeer.h"
#include "platform/testing/EventLoop.h"
#include "protocol/Frame.h"
#include "tests/stress/StressBounds.h"

// Looks at the endpoint's socket (to aim the flood at it), which the public
// interface keeps private.
struct UDPCommProbe {
  static SOCKET Socket(const CUDPComm& udp) { return udp.socketHandle; }
};

namespace {

using namespace std::chrono_literals;
using dialog_test::ScriptedPeer;
using stress_test::OpenDescriptorCount;
using stress_test::HideWindow;
using stress_test::Scaled;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using dialog::driver::DialogDriver;

// The port the endpoint is bound to on 127.0.0.1, or 0 when it is closed.
unsigned LocalPort(const CUDPComm& udp) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  const SOCKET socket = UDPCommProbe::Socket(udp);
  if (socket == INVALID_SOCKET || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

// A search reply announcing `address` (198.18.x.y), as a device sends it.
std::vector<std::uint8_t> SearchReply(unsigned index) {
  const std::uint8_t address[4] = {198, 18, static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
  return protocol::BuildCommandFrame(protocol::CMD_SEARCH, address, 4);
}
std::string SearchReplyLine(unsigned index) {
  return "198.18." + std::to_string((index >> 8) & 255) + "." + std::to_string(index & 255);
}

void SendDatagram(int socket, unsigned port, const void* bytes, std::size_t length) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A datagram the kernel drops (the endpoint's buffer is full, or the
  // port was just closed) is part of a flood.
  (void)sendto(socket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// A bare sender socket on 127.0.0.1 on its own thread: sends up to `count`
// datagrams, for at most `limit`, at the port last aimed at. Most are
// noise with no frame start in them (1 to 64 bytes, some ending in CR LF);
// every 500th is a search reply, so the dialog shows that it handled them.
// The thread stops and is joined when the flood goes out of scope, a
// failed assertion included.
class Flood {
 public:
  Flood(int count, std::chrono::seconds limit)
      : thread_([this, count, limit](std::stop_token stop) { Run(stop, count, limit); }) {}

  void Aim(unsigned port) { target_ = port; }
  bool Finished() const { return finished_; }
  int Sent() const { return sent_; }

 private:
  void Run(const std::stop_token& stop, int count, std::chrono::seconds limit) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string noise;
    for (int i = 0; socket >= 0 && i < count && !stop.stop_requested(); ++i) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      const unsigned port = target_;
      if (i % 500 == 0) {
        const std::vector<std::uint8_t> reply = SearchReply(static_cast<unsigned>(i / 500));
        SendDatagram(socket, port, reply.data(), reply.size());
      } else {
        noise.assign(1 + i % 64, static_cast<char>('a' + i % 26));
        if (i % 3 == 0) noise += "\r\n";
        SendDatagram(socket, port, noise.data(), noise.size());
      }
      ++sent_;
      // A short pause now and then keeps the flood going while the dialog
      // works, rather than over in a moment with the rest dropped.
      if (i % 200 == 199) std::this_thread::sleep_for(1ms);
    }
    if (socket >= 0) close(socket);
    finished_ = true;
  }

  std::atomic<unsigned> target_{0};
  std::atomic<bool> finished_{false};
  std::atomic<int> sent_{0};
  std::jthread thread_;  // last: starts once the rest exists, and is joined first
};

// The device the scripted peer plays: it answers every query of the chain.
const ScriptedPeer::Script& DEVICE = dialog_test::QUERY_CHAIN_DEVICE;
const char* const DEVICE_MAC = "02 00 5E 00 00 14";

class DialogUnderFlood : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create());
    HideWindow(dialog);
    driver = std::make_unique<DialogDriver>(dialog);
    dialog.localAddress = "127.0.0.1";
  }
  void TearDown() override {
    driver.reset();
    dialog.DestroyWindow();
  }

  bool HasLine(const std::string& line) const {
    const auto lines = driver->DeviceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Waits until what the endpoint still holds has been handled: a search
  // reply sent behind it shows up. The endpoint may drop it while its queue
  // is full, so it is sent again until it does. The queue keeps tens of
  // thousands of the flood's datagrams, which a sanitizer's build hands to
  // the dialog far more slowly.
  bool AwaitDrained() {
    const unsigned port = LocalPort(dialog.udpComm);
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const std::vector<std::uint8_t> sentinel = SearchReply(0xFFFE);
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      SendDatagram(socket, port, sentinel.data(), sentinel.size());
      shown = PumpUntil([&] { return HasLine(SearchReplyLine(0xFFFE)); }, 100ms);
    }
    close(socket);
    return shown;
  }

  // Opens the endpoint towards the scripted device (Connect would aim at
  // port 23), enters the Udp mode, and runs Query: the chain must reach
  // the MAC, the last field it fills.
  void ExpectQueryCompletes() {
    ScriptedPeer peer(DEVICE);
    dialog.udpComm.UDPClose();
    ASSERT_EQ(dialog.udpComm.UDPConnect(&dialog, peer.Port(), "127.0.0.1", "127.0.0.1"), 1);
    dialog.protocol.connectionMode = ConnectionMode::Udp;
    driver->Click(IDC_CLEAR);
    driver->Click(IDC_QUERY);
    EXPECT_TRUE(DialogDriver::WaitFor([&] { return !driver->MacText().empty(); }, 20s))
        << "frames the device received: " << ::testing::PrintToString(peer.Received());
    EXPECT_EQ(driver->MacText(), DEVICE_MAC);
    dialog.udpComm.UDPClose();
  }

  CChronelDlg dialog;
  std::unique_ptr<DialogDriver> driver;
};

TEST_F(DialogUnderFlood, HandlesAHundredThousandDatagramsAndAQueryStillCompletes) {
  ScriptedPeer peer(DEVICE);
  ASSERT_EQ(dialog.udpComm.UDPConnect(&dialog, peer.Port(), "127.0.0.1", "127.0.0.1"), 1);
  dialog.protocol.connectionMode = ConnectionMode::Udp;
  {
    Flood flood(100'000, 60s);
    flood.Aim(LocalPort(dialog.udpComm));
    ASSERT_TRUE(PumpUntil([&] { return flood.Finished(); }, 90s));
    EXPECT_EQ(flood.Sent(), 100'000);
  }
  ASSERT_TRUE(AwaitDrained());
  // Search replies of the flood were handled, besides the one sent behind it.
  EXPECT_GT(driver->DeviceLines().size(), 1u);
  // The only box a flood may bring says that datagrams were lost, once, and
  // exactly when the endpoint dropped some because the dialog fell too far
  // behind.
  const std::vector<std::string> boxes = driver->BoxTexts();
  const bool dropped = dialog.udpComm.UDPDroppedDatagrams() > 0;
  EXPECT_EQ(boxes.size(), dropped ? 1u : 0u) << ::testing::PrintToString(boxes);
  if (!boxes.empty()) {
    EXPECT_EQ(boxes.front().rfind("Replies arrived faster than Chronel could take them: ", 0), 0u);
  }
  ExpectQueryCompletes();
}

TEST_F(DialogUnderFlood, SearchConnectAndCloseInARowLeaveNothingOpen) {
  // Each round opens two endpoints, each with its receive thread; the
  // sanitizers make a thread's start and end far dearer.
  const int rounds = Scaled(1000, 250);
  driver->TypeDeviceAddress("127.0.0.1");
  // What Search opens, towards the broadcast address, but on 127.0.0.1 and
  // without the search frame: no broadcast leaves the machine.
  auto openAsSearchDoes = [&] {
    dialog.udpComm.UDPClose();
    return dialog.udpComm.UDPConnect(&dialog, 23, "255.255.255.255", "127.0.0.1") == 1;
  };
  // A first round opens what the process keeps for later ones.
  ASSERT_TRUE(openAsSearchDoes());
  driver->Click(IDC_CONNECT);
  driver->Click(IDC_CLOSE_CONNECTION);
  PumpFor(20ms);
  const int descriptorsBefore = OpenDescriptorCount();
  {
    Flood flood(100'000'000, 120s);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (int i = 0; i < rounds; ++i) {
      SCOPED_TRACE("round " + std::to_string(i));
      ASSERT_TRUE(openAsSearchDoes());
      flood.Aim(LocalPort(dialog.udpComm));
      QCoreApplication::processEvents();
      driver->Click(IDC_CONNECT);
      ASSERT_EQ(dialog.udpComm.UDPGetState(), 1);
      flood.Aim(LocalPort(dialog.udpComm));
      QCoreApplication::processEvents();
      driver->Click(IDC_CLOSE_CONNECTION);
      ASSERT_EQ(dialog.udpComm.UDPGetState(), 0);
      ASSERT_EQ(driver->ConnectionButtons(), (std::vector<bool>{true, true, false}));
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "rounds done: " << i;
    }
    EXPECT_GT(flood.Sent(), 0);
  }
  PumpFor(20ms);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
  EXPECT_TRUE(driver->Boxes().empty()) << ::testing::PrintToString(driver->BoxTexts());
  ExpectQueryCompletes();
}

// The dialog taken down while datagrams keep arriving at its open
// endpoint: its receive thread must end, its socket close, and nothing may
// reach the dialog once it is gone (the sanitizers watch for that).
TEST(DialogDestroyedUnderFlood, LeavesNothingOpenHowEverItGoes) {
  const struct {
    const char* name;
    std::function<void(CChronelDlg&)> takeDown;  // before the object is deleted
  } ways[] = {
      {"deleted with its window", [](CChronelDlg&) {}},
      {"window destroyed, then deleted", [](CChronelDlg& dialog) { dialog.DestroyWindow(); }},
      {"closed by the operator, then deleted", [](CChronelDlg& dialog) { dialog.SendMessage(WM_CLOSE, 0, 0); }},
  };
  // Creating a dialog costs far more under the sanitizers.
  const int dialogsPerWay = Scaled(34, 8);

  auto openDialog = [](std::unique_ptr<CChronelDlg>& dialog) {
    dialog = std::make_unique<CChronelDlg>();
    if (!dialog->Create()) return false;
    HideWindow(*dialog);
    return dialog->udpComm.UDPConnect(dialog.get(), 23, "127.0.0.1", "127.0.0.1") == 1;
  };
  {  // A first dialog opens what the process keeps for later ones.
    std::unique_ptr<CChronelDlg> first;
    ASSERT_TRUE(openDialog(first));
  }
  PumpFor(20ms);
  const int descriptorsBefore = OpenDescriptorCount();
  {
    Flood flood(100'000'000, 120s);
    for (const auto& way : ways) {
      SCOPED_TRACE(way.name);
      for (int i = 0; i < dialogsPerWay; ++i) {
        std::unique_ptr<CChronelDlg> dialog;
        std::unique_ptr<DialogDriver> driver;
        ASSERT_TRUE(openDialog(dialog));
        driver = std::make_unique<DialogDriver>(*dialog);
        flood.Aim(LocalPort(dialog->udpComm));
        PumpFor(std::chrono::milliseconds(5 + i % 20));
        EXPECT_TRUE(driver->Boxes().empty());
        driver.reset();
        way.takeDown(*dialog);
        dialog.reset();
        PumpFor(2ms);  // whatever was still on its way to the dialog
      }
    }
    EXPECT_GT(flood.Sent(), 0);
  }
  PumpFor(20ms);
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

}  // namespace
