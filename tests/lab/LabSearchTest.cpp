// SPDX-License-Identifier: MIT
// Discovery at scale: CUDPComm in the lab's host namespace broadcasts one
// search and hears every one of 2,000 simulated devices, each exactly once.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/testing/EventLoop.h"
#include "protocol/Frame.h"
#include "tests/lab/LabNetwork.h"
#include "transport/UDPComm.h"

namespace {

constexpr int DEVICE_COUNT = 2000;

// The owner window, as the dialog is: each notification reads one datagram.
class SearchWindow : public CWnd {
 public:
  explicit SearchWindow(CUDPComm& udp) : udp_(udp) {}
  ~SearchWindow() override { MarkUnreachable(); }

  // The answering address (from the reply's payload) -> replies carrying it.
  std::map<std::string, int> replies;
  int strays = 0;  // datagrams that were not a search reply from the device it names

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_UDP_RECEIVED) return CWnd::WindowProc(message, wParam, lParam);
    char buffer[CUDPComm::SLOT_SIZE];
    const int length = udp_.UDPReadBuf(buffer, sizeof buffer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    const sockaddr_in sender = udp_.UDPLastSender();
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender.sin_addr, from, sizeof from);
    const std::string carried = length == 11 && bytes[1] == protocol::CMD_SEARCH
                                    ? std::to_string(bytes[2]) + "." + std::to_string(bytes[3]) + "." +
                                          std::to_string(bytes[4]) + "." + std::to_string(bytes[5])
                                    : "";
    if (carried.empty() || carried != from || ntohs(sender.sin_port) != 23) {
      ++strays;
    } else {
      ++replies[carried];
    }
    return 0;
  }

 private:
  CUDPComm& udp_;
};

TEST(LabSearchTest, BroadcastSearchHearsEveryOneOfTwoThousandDevices) {
  lab::LabNetwork lab(DEVICE_COUNT);
  CHRONEL_REQUIRE_LAB(lab);
  ASSERT_TRUE(lab.StartSimulator()) << lab.Error();
  std::string error;
  const auto inHost = lab.EnterHost(&error);  // the endpoint's socket is made in the host namespace
  ASSERT_TRUE(inHost.Entered()) << error;

  CUDPComm udp;
  SearchWindow window(udp);
  ASSERT_EQ(udp.UDPConnect(&window, 23, "255.255.255.255", lab::HOST_ADDRESS), 1);
  std::vector<std::uint8_t> search = protocol::BuildCommandFrame(protocol::CMD_SEARCH);
  ASSERT_EQ(udp.UDPSend(reinterpret_cast<char*>(search.data()), static_cast<int>(search.size())), 7);

  const bool allHeard = testing_support::PumpUntil(
      [&] { return window.replies.size() == DEVICE_COUNT; }, std::chrono::seconds(60));
  udp.UDPClose();

  EXPECT_TRUE(allHeard) << window.replies.size() << " of " << DEVICE_COUNT << " devices heard; kernel granted "
                        << udp.UDPReceiveBufferSize() << " bytes of receive buffer";
  EXPECT_EQ(window.strays, 0);
  for (int i = 0; i < DEVICE_COUNT; ++i) {
    const auto heard = window.replies.find(lab::DeviceAddress(i));
    ASSERT_NE(heard, window.replies.end()) << lab::DeviceAddress(i) << " was not heard";
    EXPECT_EQ(heard->second, 1) << lab::DeviceAddress(i) << " was heard more than once";
  }
}

}  // namespace
