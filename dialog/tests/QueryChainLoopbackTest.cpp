// SPDX-License-Identifier: MIT
// The protocol over the real UDP transport on 127.0.0.1, against a scripted
// device: the query chain walks to its end, and replies are assembled
// whatever datagrams they arrive in.
#include <gtest/gtest.h>

#include "dialog/testing/FakeHost.h"
#include "dialog/testing/ScriptedPeer.h"
#include "platform/core/Wnd.h"
#include "platform/testing/EventLoop.h"

// Looks at the endpoint's socket, which the public interface keeps private.
struct UDPCommProbe {
  static SOCKET Socket(const CUDPComm& udp) { return udp.socketHandle; }
};

namespace dialog_test {
namespace {

SOCKET UdpSocketOf(const CUDPComm& udp) { return UDPCommProbe::Socket(udp); }

// Hands WM_UDP_RECEIVED to the protocol, as the main dialog does.
class ReceivingWindow : public CWnd {
 public:
  explicit ReceivingWindow(DeviceProtocol& protocol) : protocol_(protocol) {}
  ~ReceivingWindow() override { MarkUnreachable(); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_UDP_RECEIVED) return protocol_.OnUdpReceived(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  DeviceProtocol& protocol_;
};

class QueryOverLoopbackTest : public ::testing::Test {
 protected:
  // Opens the transport towards the peer and enters the Udp mode, as Connect does.
  void Connect(ScriptedPeer& peer) {
    ASSERT_EQ(udp.UDPConnect(&window, peer.Port(), "127.0.0.1", "127.0.0.1"), 1);
    protocol.connectionMode = ConnectionMode::Udp;
  }

  // Waits until the peer has received `frames` frames and the host has logged `effects` lines.
  bool WaitFor(const ScriptedPeer& peer, std::size_t frames, std::size_t effects) {
    return testing_support::PumpUntil(
        [&] { return peer.Received().size() >= frames && host.log.size() >= effects; });
  }

  void TearDown() override { udp.UDPClose(); }

  FakeHost host;
  CSerialPort serial;
  CUDPComm udp;
  DeviceProtocol protocol{host, udp, serial};
  ReceivingWindow window{protocol};
};

TEST_F(QueryOverLoopbackTest, EachReplyAsksForTheNextSettingUntilTheFinalQuery) {
  ScriptedPeer peer(dialog_test::QUERY_CHAIN_DEVICE);
  Connect(peer);

  protocol.OnQuery();

  const Log effects{
      "radio Dhcp on", "radio Static off",                       // reply 0x10
      "address Ip 198.18.0.20", "transfer in",                   // reply 0x11
      "address Mask 255.255.255.0", "transfer out",              // reply 0x12
      "address Gateway 198.18.0.1", "transfer out",              // reply 0x13
      "mac 02 00 5E 00 00 14", "transfer out",                   // reply 0x14
  };
  ASSERT_TRUE(WaitFor(peer, 6, effects.size()));
  EXPECT_EQ(peer.Received(), (std::vector<std::string>{"24 10 2A 31 30 0D 0A", "24 11 2A 31 31 0D 0A",
                                                       "24 12 2A 31 32 0D 0A", "24 13 2A 31 33 0D 0A",
                                                       "24 14 2A 31 34 0D 0A", "24 16 2A 31 36 0D 0A"}));
  EXPECT_EQ(host.log, effects);
}

TEST_F(QueryOverLoopbackTest, AssemblesRepliesAcrossAndWithinDatagrams) {
  // Two search replies and the start of the mode reply in one datagram, the
  // rest of the mode reply in the next; the device then stays silent.
  ScriptedPeer peer({
      {0x10, {"24 1B C6 12 00 05 2A 43 41 0D 0A 24 1B C6 12 00 06 2A 43 42 0D 0A 24 10 00 2A", "31 30 0D 0A"}},
  });
  Connect(peer);

  protocol.OnQuery();

  const Log effects{"line 198.18.0.5", "transfer in", "line 198.18.0.6", "transfer in", "radio Dhcp off",
                    "radio Static on"};
  ASSERT_TRUE(WaitFor(peer, 2, effects.size()));
  EXPECT_EQ(host.log, effects);
  EXPECT_EQ(peer.Received().back(), "24 11 2A 31 31 0D 0A");
}


// A host that sends to the search endpoint without being asked: the search
// endpoint takes every sender (it must, to hear every device), but while it
// is open nothing but search replies can be wanted, so nothing else may touch
// the dialog. Nothing is sent here: the endpoint only receives.
TEST_F(QueryOverLoopbackTest, TheSearchEndpointActsOnSearchRepliesOnly) {
  ASSERT_EQ(udp.UDPConnect(&window, 23, "255.255.255.255", "127.0.0.1"), 1);
  sockaddr_in endpoint{};
  socklen_t length = sizeof endpoint;
  ASSERT_EQ(getsockname(UdpSocketOf(udp), reinterpret_cast<sockaddr*>(&endpoint), &length), 0);

  const char* unwanted[] = {
      "24 00 00 2A 30 30 0D 0A",                    // acknowledgement, success
      "24 04 00 2A 30 34 0D 0A",                    // acknowledgement, restart required
      "24 55 01 2A 35 34 0D 0A",                    // factory reset acknowledged, failed
      "24 10 01 2A 31 31 0D 0A",                    // IP mode
      "24 11 C6 12 00 14 2A 44 31 0D 0A",           // address
      "24 12 FF FF FF 00 2A 45 44 0D 0A",           // mask
      "24 13 C6 12 00 01 2A 43 36 0D 0A",           // gateway
      "24 14 02 00 5E 00 00 14 2A 35 43 0D 0A",     // MAC
      "24 16 2A 31 36 0D 0A",                       // final reply
  };
  ScriptedPeer stranger({});
  for (const char* frame : unwanted) stranger.SendTo(endpoint, frame);
  // A search reply split over two datagrams, after all of them.
  stranger.SendTo(endpoint, "24 1B C6 12 00 05");
  stranger.SendTo(endpoint, "2A 43 41 0D 0A");

  ASSERT_TRUE(testing_support::PumpUntil([&] { return host.log.size() >= 2; }));
  testing_support::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(host.log, (Log{"line 198.18.0.5", "transfer in"}));
}

}  // namespace
}  // namespace dialog_test
