// SPDX-License-Identifier: MIT
// CUDPComm in a program that runs QCoreApplication's event loop and nothing
// of Qt GUI or Widgets: its notifications arrive through that loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <string>
#include <vector>

#include "transport/UDPComm.h"

namespace {

// A plain loopback socket plays the device: the test sends it "hello" through CUDPComm to learn
// the sender's endpoint, then sends three datagrams back there. Consumer takes one datagram per
// WM_UDP_RECEIVED and quits the loop at the third, after which the test compares contents and
// order.
class Consumer : public CWnd {
 public:
  explicit Consumer(CUDPComm& udp, QEventLoop& loop) : udp_(udp), loop_(loop) {}
  // Called here because the WindowProc override and reads are already gone once the base
  // destructor runs.
  ~Consumer() override { MarkUnreachable(); }

  std::vector<std::string> reads;

 protected:
  LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
    if (message != WM_UDP_RECEIVED) return 0;
    char buffer[CUDPComm::SLOT_SIZE];
    const int length = udp_.UDPReadBuf(buffer, sizeof buffer);
    reads.emplace_back(buffer, static_cast<std::size_t>(length));
    if (reads.size() == 3) loop_.quit();
    return 0;
  }

 private:
  CUDPComm& udp_;
  QEventLoop& loop_;
};

TEST(UdpCoreLoopTest, NotificationsArriveThroughTheCoreEventLoop) {
  // Checked by class name, so no Qt GUI header is needed.
  ASSERT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
  const int device = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in deviceAddress{};
  deviceAddress.sin_family = AF_INET;
  deviceAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof deviceAddress;
  ASSERT_EQ(bind(device, reinterpret_cast<sockaddr*>(&deviceAddress), sizeof deviceAddress), 0);
  // The port was left zero, so bind picked a free one; this reads it back for UDPConnect.
  ASSERT_EQ(getsockname(device, reinterpret_cast<sockaddr*>(&deviceAddress), &length), 0);

  QEventLoop loop;
  CUDPComm udp;
  // Declared last, so it is destroyed before the udp and loop it refers to.
  Consumer consumer(udp, loop);
  ASSERT_EQ(udp.UDPConnect(&consumer, ntohs(deviceAddress.sin_port), "127.0.0.1", "127.0.0.1"), 1);
  char hello[] = "hello";
  ASSERT_EQ(udp.UDPSend(hello, 5), 5);
  sockaddr_in endpoint{};
  // getsockname overwrote length, so it is reset to the full capacity.
  length = sizeof endpoint;
  char received[16];
  ASSERT_EQ(recvfrom(device, received, sizeof received, 0, reinterpret_cast<sockaddr*>(&endpoint), &length), 5);

  for (const char* text : {"one", "two", "three"}) {
    sendto(device, text, std::string(text).size(), 0, reinterpret_cast<sockaddr*>(&endpoint), sizeof endpoint);
  }
  // If a notification is missing, the loop still ends and the comparison below fails instead of
  // hanging.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a safety net, not a measure
  loop.exec();
  EXPECT_EQ(consumer.reads, (std::vector<std::string>{"one", "two", "three"}));
  udp.UDPClose();
  close(device);
}

}  // namespace
