// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/EventLoop.h"
#include "posix/UdpSocket.h"
#include "transport/UDPComm.h"
#include "transport/DatagramQueue.h"
#include "transport/UdpReceiveSession.h"

// Looks at the endpoint's socket and notifications, which the public
// interface keeps private.
struct UDPCommProbe {
  static SOCKET Socket(const CUDPComm& udp) { return udp.socketHandle; }
  // Whether a notification waits for the owner's thread to take it.
  static bool NotificationWaiting(const CUDPComm& udp) { return udp.session && udp.session->notifications.IsWaiting(); }
  // Datagrams the receive thread took that wait for the ring.
  static std::size_t Queued(const CUDPComm& udp) { return udp.session ? udp.session->queue.Size() : 0; }
  static sockaddr_in LocalAddress(const CUDPComm& udp) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(udp.socketHandle, reinterpret_cast<sockaddr*>(&local), &length);
    return local;
  }
};

namespace {

using namespace std::chrono_literals;
using testing_support::PumpFor;
using testing_support::PumpUntil;

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// A device (or any other sender) on a loopback address.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(const char* address = "127.0.0.1") : socket_(socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof address_;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address_), &length);
  }
  ~LoopbackPeer() { closesocket(socket_); }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  unsigned int Port() const { return ntohs(address_.sin_port); }
  const sockaddr_in& Address() const { return address_; }

  void SendTo(const sockaddr_in& to, const std::string& bytes) const {
    ASSERT_EQ(sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }

  // The next datagram, or nothing when none arrives within `timeout`.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = 5s) const {
    pollfd wait{socket_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
    char buffer[2048];
    const ssize_t received = recv(socket_, buffer, sizeof buffer, 0);
    if (received < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(received));
  }

 private:
  SOCKET socket_;
  sockaddr_in address_{};
};

// The owner window: records each notification and, like the dialog, reads
// one datagram in its handler.
class RecordingOwner : public CWnd {
 public:
  ~RecordingOwner() override { MarkUnreachable(); }

  CUDPComm* transport = nullptr;
  bool readInHandler = true;
  int readSize = CUDPComm::SLOT_SIZE;
  std::function<void()> afterRead;  // extra work inside the handler

  std::vector<int> notified;  // wParam of each notification
  std::vector<std::string> reads;
  std::vector<std::string> senders;

  bool WaitForNotifications(std::size_t count, std::chrono::seconds timeout = 10s) {
    return PumpUntil([&] { return notified.size() >= count; }, timeout);
  }
  void Read(int size = CUDPComm::SLOT_SIZE) {
    char buffer[CUDPComm::SLOT_SIZE];
    const int length = transport->UDPReadBuf(buffer, size);
    reads.emplace_back(buffer, static_cast<std::size_t>(length));
    senders.push_back(AddressText(transport->UDPLastSender()));
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    if (message != WM_UDP_RECEIVED) return 0;
    notified.push_back(static_cast<int>(wParam));
    if (readInHandler) Read(readSize);
    if (afterRead) afterRead();
    return 0;
  }
};

std::string Pattern(std::size_t length, int seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((seed * 31 + static_cast<int>(i)) & 0xFF);
  return bytes;
}

// Waits, without serving any event, until `done` holds.
bool WaitWithoutServing(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// How many entries a /proc/self directory lists: open descriptors ("fd") or
// threads ("task").
std::size_t CountEntries(const char* directory) {
  const std::string path = std::string("/proc/self/") + directory;
  std::size_t count = 0;
  if (DIR* listing = opendir(path.c_str())) {
    while (const dirent* entry = readdir(listing)) count += entry->d_name[0] != '.';
    closedir(listing);
  }
  return count;
}

class UdpCommTest : public ::testing::Test {
 protected:
  void SetUp() override { owner.transport = &udp; }

  // Opens towards `device` and lets it learn the endpoint's address from a
  // first datagram, as a device learns it from a command.
  void OpenTowardsDevice() {
    ASSERT_EQ(udp.UDPConnect(&owner, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
    ASSERT_EQ(udp.UDPGetState(), 1);
    char hello[] = "hello";
    ASSERT_EQ(udp.UDPSend(hello, 5), 5);
    ASSERT_EQ(device.Receive(), "hello");
  }
  sockaddr_in Endpoint() const { return UDPCommProbe::LocalAddress(udp); }

  // Declared before the transport so that the transport closes first.
  RecordingOwner owner;
  CUDPComm udp;
  LoopbackPeer device;
};

TEST_F(UdpCommTest, KeepsDatagramsOfUpTo512BytesWholeInOrderAndDropsLongerOnes) {
  OpenTowardsDevice();
  // More datagrams than slots, so the ring wraps while this runs.
  const std::size_t sizes[] = {0, 1, 30, 511, 512, 513, 600, 1400, 12, 5, 9, 2};
  std::vector<std::string> kept;
  int seed = 0;
  for (std::size_t size : sizes) {
    const std::string bytes = Pattern(size, ++seed);
    device.SendTo(Endpoint(), bytes);
    if (size <= 512) kept.push_back(bytes);
  }
  device.SendTo(Endpoint(), "end");
  kept.push_back("end");

  ASSERT_TRUE(owner.WaitForNotifications(kept.size()));
  PumpFor(50ms);
  ASSERT_EQ(owner.reads, kept);
  std::vector<int> lengths;
  for (const auto& bytes : kept) lengths.push_back(static_cast<int>(bytes.size()));
  EXPECT_EQ(owner.notified, lengths);
  EXPECT_EQ(owner.senders.back(), AddressText(device.Address()));
}

TEST_F(UdpCommTest, AShortReadBufferTakesTheHeadAndTheRestIsGone) {
  OpenTowardsDevice();
  owner.readSize = 10;
  device.SendTo(Endpoint(), "0123456789abcdefghijABCDEFGHIJ");
  device.SendTo(Endpoint(), "next");
  ASSERT_TRUE(owner.WaitForNotifications(2));
  EXPECT_EQ(owner.notified, (std::vector<int>{30, 4}));
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"0123456789", "next"}));
}

TEST_F(UdpCommTest, AFullRingHoldsTheSixthDatagramUntilAReadFreesASlot) {
  OpenTowardsDevice();
  owner.readInHandler = false;
  for (int i = 1; i <= 6; ++i) device.SendTo(Endpoint(), "d" + std::to_string(i));
  ASSERT_TRUE(owner.WaitForNotifications(5));
  PumpFor(150ms);
  EXPECT_EQ(owner.notified.size(), 5u) << "a sixth datagram must wait while every slot is unread";

  owner.Read();
  ASSERT_TRUE(owner.WaitForNotifications(6));
  for (int i = 0; i < 5; ++i) owner.Read();
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5", "d6"}));
  char buffer[8];
  EXPECT_EQ(udp.UDPReadBuf(buffer, sizeof buffer), 0) << "an empty ring gives nothing";
}

TEST_F(UdpCommTest, NeverOpenedEndpointSendsAndReadsNothing) {
  char bytes[] = "x";
  EXPECT_EQ(udp.UDPGetState(), 0);
  EXPECT_EQ(udp.UDPSend(bytes, 1), -1);
  EXPECT_EQ(udp.UDPReadBuf(bytes, 1), 0);
  udp.UDPClose();
  EXPECT_EQ(udp.UDPGetState(), 0);
  EXPECT_EQ(AddressText(udp.UDPLastSender()), "0.0.0.0:0");
}

TEST_F(UdpCommTest, SendOnAClosedEndpointGivesMinusOneAndSendsNothing) {
  OpenTowardsDevice();
  udp.UDPClose();
  char bytes[] = "late";
  EXPECT_EQ(udp.UDPSend(bytes, 4), -1);
  EXPECT_EQ(device.Receive(200ms), std::nullopt);
}

TEST_F(UdpCommTest, OpeningAnOpenEndpointGivesOneAndKeepsItsPeer) {
  OpenTowardsDevice();
  LoopbackPeer other;
  EXPECT_EQ(udp.UDPConnect(&owner, other.Port(), "127.0.0.1", "127.0.0.1"), 1);
  char bytes[] = "query";
  EXPECT_EQ(udp.UDPSend(bytes, 5), 5);
  EXPECT_EQ(device.Receive(), "query");
  EXPECT_EQ(other.Receive(200ms), std::nullopt);
}

// Closing twice must not close a descriptor that the system has handed out
// again since the first close.
TEST_F(UdpCommTest, ClosingTwiceLeavesAReusedDescriptorAlone) {
  OpenTowardsDevice();
  const SOCKET closed = UDPCommProbe::Socket(udp);
  udp.UDPClose();
  const SOCKET reused = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(reused, closed) << "the test relies on the system reusing the lowest free descriptor";
  udp.UDPClose();
  EXPECT_NE(fcntl(reused, F_GETFD), -1);
  EXPECT_EQ(udp.UDPGetState(), 0);
  closesocket(reused);
}

// A close releases a notification that the owner has not taken yet; its
// datagram goes with it, and every opening starts with an empty ring. Six
// rounds: a datagram left behind would make each later read lag behind its
// notification, and five of them would fill the ring for good.
TEST_F(UdpCommTest, AClosedNotificationTakesItsDatagramAlong) {
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    OpenTowardsDevice();
    device.SendTo(Endpoint(), "stale " + std::to_string(round));
    ASSERT_TRUE(WaitWithoutServing([&] { return UDPCommProbe::NotificationWaiting(udp); }));
    udp.UDPClose();
    char buffer[16];
    EXPECT_EQ(udp.UDPReadBuf(buffer, sizeof buffer), 0) << "the datagram of a released notification is dropped";

    OpenTowardsDevice();
    const std::string fresh = "fresh " + std::to_string(round);
    device.SendTo(Endpoint(), fresh);
    ASSERT_TRUE(owner.WaitForNotifications(static_cast<std::size_t>(round) + 1));
    EXPECT_EQ(owner.reads.back(), fresh);
    udp.UDPClose();
  }
  PumpFor(50ms);
  EXPECT_EQ(owner.notified.size(), 6u) << "a released notification never arrives later";
}

TEST_F(UdpCommTest, ANewOpeningStartsWithAnEmptyRing) {
  owner.readInHandler = false;  // handled, but left unread
  OpenTowardsDevice();
  device.SendTo(Endpoint(), "unread");
  ASSERT_TRUE(owner.WaitForNotifications(1));
  udp.UDPClose();
  OpenTowardsDevice();
  char buffer[16];
  EXPECT_EQ(udp.UDPReadBuf(buffer, sizeof buffer), 0);
}

// The owner's handler may close the endpoint, and open it again, while the
// receive thread is waiting for that very handler.
TEST_F(UdpCommTest, TheOwnerCanCloseAndReopenInsideItsHandler) {
  OpenTowardsDevice();
  int reopenings = 0;
  owner.afterRead = [&] {
    if (reopenings == 3) return;
    ++reopenings;
    udp.UDPClose();
    ASSERT_EQ(udp.UDPConnect(&owner, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
    char hello[] = "again";
    udp.UDPSend(hello, 5);
  };
  device.SendTo(Endpoint(), "first");
  ASSERT_TRUE(owner.WaitForNotifications(1));
  for (std::size_t i = 2; i <= 4; ++i) {
    ASSERT_EQ(device.Receive(), "again");
    device.SendTo(Endpoint(), "reply " + std::to_string(i));
    ASSERT_TRUE(owner.WaitForNotifications(i));
  }
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"first", "reply 2", "reply 3", "reply 4"}));
  EXPECT_EQ(reopenings, 3);
}

TEST_F(UdpCommTest, ADeviceConnectionKeepsOnlyItsDevicesDatagramsAndSendsOnlyToIt) {
  OpenTowardsDevice();
  LoopbackPeer stranger("127.0.0.2");
  LoopbackPeer sameHost("127.0.0.1");
  stranger.SendTo(Endpoint(), "stranger");
  sameHost.SendTo(Endpoint(), "same host");
  device.SendTo(Endpoint(), "device");
  ASSERT_TRUE(owner.WaitForNotifications(2));
  PumpFor(50ms);
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"same host", "device"}));
  EXPECT_EQ(owner.senders, (std::vector<std::string>{AddressText(sameHost.Address()), AddressText(device.Address())}));

  // A datagram never redirects the sends.
  char bytes[] = "query";
  ASSERT_EQ(udp.UDPSend(bytes, 5), 5);
  EXPECT_EQ(device.Receive(), "query");
  EXPECT_EQ(sameHost.Receive(200ms), std::nullopt);
}

// Discovery opens towards the broadcast address; the replies come from every
// device. Nothing is sent here: the datagrams are sent to the endpoint.
TEST_F(UdpCommTest, DiscoveryKeepsRepliesFromAnySender) {
  ASSERT_EQ(udp.UDPConnect(&owner, 23, "255.255.255.255", "127.0.0.1"), 1);
  ASSERT_EQ(AddressText(Endpoint()).rfind("127.0.0.1:", 0), 0u) << AddressText(Endpoint());
  LoopbackPeer first("127.0.0.1");
  LoopbackPeer second("127.0.0.2");
  first.SendTo(Endpoint(), "reply A");
  second.SendTo(Endpoint(), "reply B");
  ASSERT_TRUE(owner.WaitForNotifications(2));
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"reply A", "reply B"}));
  EXPECT_EQ(owner.senders, (std::vector<std::string>{AddressText(first.Address()), AddressText(second.Address())}));
}

TEST_F(UdpCommTest, OpensOnlyTowardsADottedDecimalIPv4Remote) {
  struct Case {
    const char* remote;
    const char* local;
    bool opens;
    const char* boundTo;  // for an opening: the local address the socket got
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", true, "127.0.0.1"},
      {"127.0.0.1", "", true, "0.0.0.0"},
      {"127.0.0.1", "local", true, "0.0.0.0"},
      {"", "127.0.0.1", false, nullptr},
      {"device", "127.0.0.1", false, nullptr},
      {"127.0.1", "127.0.0.1", false, nullptr},
      {"256.0.0.1", "127.0.0.1", false, nullptr},
      {"127.0.0.1 ", "127.0.0.1", false, nullptr},
      {"::1", "127.0.0.1", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("remote \"") + c.remote + "\", local \"" + c.local + "\"");
    EXPECT_EQ(udp.UDPConnect(&owner, device.Port(), c.remote, c.local), c.opens ? 1 : 0);
    EXPECT_EQ(udp.UDPGetState(), c.opens ? 1 : 0);
    char bytes[] = "x";
    if (c.opens) {
      EXPECT_EQ(AddressText(Endpoint()).rfind(std::string(c.boundTo) + ":", 0), 0u);
      EXPECT_EQ(udp.UDPSend(bytes, 1), 1);
      EXPECT_EQ(device.Receive(), "x");
    } else {
      EXPECT_EQ(udp.UDPSend(bytes, 1), -1);
    }
    udp.UDPClose();
  }
}

TEST_F(UdpCommTest, ACopyTakesTheUnreadDatagramsButStaysClosed) {
  OpenTowardsDevice();
  owner.readInHandler = false;
  device.SendTo(Endpoint(), "kept");
  ASSERT_TRUE(owner.WaitForNotifications(1));
  {
    CUDPComm copy(udp);
    CUDPComm assigned;
    ASSERT_EQ(assigned.UDPConnect(&owner, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
    assigned = udp;
    for (CUDPComm* closed : {&copy, &assigned}) {
      char bytes[16];
      EXPECT_EQ(closed->UDPGetState(), 0);
      EXPECT_EQ(closed->UDPSend(bytes, 1), -1);
      ASSERT_EQ(closed->UDPReadBuf(bytes, sizeof bytes), 4);
      EXPECT_EQ(std::string(bytes, 4), "kept");
    }
  }
  // Destroying the copies closed nothing of the original.
  owner.Read();
  owner.readInHandler = true;
  device.SendTo(Endpoint(), "after");
  ASSERT_TRUE(owner.WaitForNotifications(2));
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"kept", "after"}));
  char bytes[] = "still";
  EXPECT_EQ(udp.UDPSend(bytes, 5), 5);
  EXPECT_EQ(device.Receive(), "still");
}

// What the kernel holds queued on the socket bound to `local`, in bytes,
// and how many datagrams it dropped for want of room in its buffer, from
// /proc/net/udp; -1 when the socket is not listed.
struct KernelSocketCounts {
  long queuedBytes = -1;
  long drops = -1;
};
KernelSocketCounts KernelCounts(const sockaddr_in& local) {
  std::ifstream table("/proc/self/net/udp");
  std::string line;
  std::getline(table, line);  // header
  while (std::getline(table, line)) {
    unsigned slot = 0, port = 0;
    unsigned long address = 0, transmitQueue = 0, receiveQueue = 0;
    if (std::sscanf(line.c_str(), " %u: %lx:%x %*x:%*x %*x %lx:%lx", &slot, &address, &port, &transmitQueue,
                    &receiveQueue) == 5 &&
        port == ntohs(local.sin_port)) {
      std::istringstream fields(line);
      std::string drops;
      for (std::string field; fields >> field;) drops = field;
      return {static_cast<long>(receiveQueue), std::atol(drops.c_str())};
    }
  }
  return {};
}
long KernelQueuedBytes(const sockaddr_in& local) { return KernelCounts(local).queuedBytes; }

// An ordinary user's socket on a stock kernel: room for about 500 queued
// datagrams. Bursts larger than that are what a search of a big segment
// brings.
class UdpCommStockBufferTest : public UdpCommTest {
 protected:
  void SetUp() override {
    UdpCommTest::SetUp();
    posix::CapReceiveBufferForTesting(posix::STOCK_USER_RECEIVE_BUFFER);
  }
  void TearDown() override { posix::CapReceiveBufferForTesting(0); }

  // Sends `count` datagrams while the owner's thread serves nothing, as when
  // the owner is busy painting or sits in a long handler. Each chunk waits
  // (a while at most) until the kernel holds none of the previous one, so
  // that only a receive thread that stops taking datagrams loses any, not
  // one that a busy machine keeps off its core for a moment.
  void SendBurstUnserved(const LoopbackPeer& from, int count, const std::string& prefix) {
    const sockaddr_in endpoint = Endpoint();
    for (int i = 0; i < count; ++i) {
      if (i % 200 == 0) {
        const auto giveUp = std::chrono::steady_clock::now() + 200ms;
        while (KernelQueuedBytes(endpoint) > 0 && std::chrono::steady_clock::now() < giveUp) {
          std::this_thread::sleep_for(100us);
        }
      }
      from.SendTo(endpoint, prefix + std::to_string(i));
    }
  }
};

TEST_F(UdpCommStockBufferTest, ABurstLargerThanTheSocketBufferArrivesWholeAndInOrder) {
  constexpr int replies = 5000;
  ASSERT_EQ(udp.UDPConnect(&owner, 23, "255.255.255.255", "127.0.0.1"), 1);
  ASSERT_EQ(udp.UDPReceiveBufferSize(), posix::STOCK_USER_RECEIVE_BUFFER);
  LoopbackPeer devices;
  SendBurstUnserved(devices, replies, "reply ");
  ASSERT_TRUE(owner.WaitForNotifications(replies)) << owner.notified.size() << " of " << replies;
  PumpFor(50ms);
  ASSERT_EQ(owner.reads.size(), static_cast<std::size_t>(replies));
  for (int i = 0; i < replies; ++i) ASSERT_EQ(owner.reads[static_cast<std::size_t>(i)], "reply " + std::to_string(i));
  EXPECT_EQ(udp.UDPDroppedDatagrams(), 0u);
}

// Devices answer a search at their own pace, never waiting for the
// endpoint: a burst six times what the socket's buffer holds, sent at a
// steady rate, arrives while the owner's thread is held up for longer than
// the whole burst lasts, inside a handler or outside its event loop, also
// where it shares one core with the endpoint's threads and keeps it busy.
// The receive thread must take every datagram before the kernel's buffer
// overflows, and every datagram is then delivered, in order.
TEST_F(UdpCommStockBufferTest, NoDatagramOverflowsTheSocketWhateverTheOwnersThreadDoes) {
  enum class Hold { SleepsInAHandler, SpinsInAHandler, SleepsOutsideItsEventLoop };
  struct Case {
    const char* name;
    Hold hold;
    bool oneCore;  // the owner's thread and the endpoint's threads on one core
  };
  const Case cases[] = {
      {"sleeps in a handler", Hold::SleepsInAHandler, false},
      {"sleeps outside its event loop", Hold::SleepsOutsideItsEventLoop, false},
      {"sleeps in a handler, one core", Hold::SleepsInAHandler, true},
      {"spins in a handler, one core", Hold::SpinsInAHandler, true},
  };
  constexpr int burst = 3000;
  // 375 ms in all; the buffer would be full after 64 ms, long enough that a
  // busy machine's other work does not fill it.
  constexpr int perMillisecond = 8;
  constexpr auto holdFor = 500ms;
  const auto holdUp = [holdFor](Hold hold) {
    if (hold != Hold::SpinsInAHandler) {
      std::this_thread::sleep_for(holdFor);
      return;
    }
    const auto end = std::chrono::steady_clock::now() + holdFor;
    while (std::chrono::steady_clock::now() < end) {
    }
  };
  cpu_set_t everyCore;
  ASSERT_EQ(sched_getaffinity(0, sizeof everyCore, &everyCore), 0);
  const int cores = CPU_COUNT(&everyCore);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.oneCore && cores < 2) continue;
    cpu_set_t ownCore = everyCore, senderCores = everyCore;
    if (c.oneCore) {
      // The endpoint's threads start with this thread's cores; the sender
      // gets the others.
      const int first = [&] {
        for (int cpu = 0;; ++cpu) {
          if (CPU_ISSET(cpu, &everyCore)) return cpu;
        }
      }();
      CPU_ZERO(&ownCore);
      CPU_SET(first, &ownCore);
      CPU_CLR(first, &senderCores);
    }
    // This thread's cores for the case, given back however it ends.
    ASSERT_EQ(sched_setaffinity(0, sizeof ownCore, &ownCore), 0);
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> restoreCores(
        &everyCore, [](cpu_set_t* saved) { sched_setaffinity(0, sizeof *saved, saved); });
    RecordingOwner held;
    CUDPComm endpoint;
    held.transport = &endpoint;
    std::atomic<bool> holding = false;
    if (c.hold != Hold::SleepsOutsideItsEventLoop) {
      held.afterRead = [&] {
        if (held.notified.size() != 1) return;
        holding = true;
        holdUp(c.hold);
      };
    }
    ASSERT_EQ(endpoint.UDPConnect(&held, 23, "255.255.255.255", "127.0.0.1"), 1);
    const sockaddr_in local = UDPCommProbe::LocalAddress(endpoint);
    LoopbackPeer devices;
    std::jthread sender([&] {
      sched_setaffinity(0, sizeof senderCores, &senderCores);
      devices.SendTo(local, "reply 0");
      const auto giveUp = std::chrono::steady_clock::now() + 10s;
      while (!holding && std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(100us);
      auto due = std::chrono::steady_clock::now();
      for (int i = 1; i < burst; ++i) {
        if (i % perMillisecond == 0) std::this_thread::sleep_until(due += 1ms);
        devices.SendTo(local, "reply " + std::to_string(i));
      }
    });
    if (c.hold == Hold::SleepsOutsideItsEventLoop) {
      holding = true;
      holdUp(c.hold);
    }
    sender.join();
    // A datagram the kernel dropped never comes.
    PumpUntil([&] { return held.notified.size() >= burst || KernelCounts(local).drops != 0; }, 60s);
    ASSERT_EQ(KernelCounts(local).drops, 0);
    ASSERT_EQ(held.reads.size(), static_cast<std::size_t>(burst))
        << "still on the socket: " << KernelCounts(local).queuedBytes << " bytes; queued in the endpoint: "
        << UDPCommProbe::Queued(endpoint);
    for (int i = 0; i < burst; ++i) ASSERT_EQ(held.reads[static_cast<std::size_t>(i)], "reply " + std::to_string(i));
  }
}

// An owner that serves nothing while a flood goes on: the receive queue
// takes datagrams up to its bound, and the endpoint counts every one beyond
// it, so that the owner can say that some were lost.
TEST_F(UdpCommStockBufferTest, PastItsQueueTheEndpointCountsWhatItDrops) {
  OpenTowardsDevice();
  constexpr int queued = static_cast<int>(transport::DatagramQueue::MOST_DATAGRAMS);
  constexpr int sent = queued + 3000;
  SendBurstUnserved(device, sent, "d");
  ASSERT_TRUE(WaitWithoutServing([&] { return KernelQueuedBytes(Endpoint()) == 0; }));
  // The first one waits in the ring for its notification, the queue holds
  // the next ones.
  EXPECT_EQ(udp.UDPDroppedDatagrams(), static_cast<std::uint64_t>(sent - queued - 1));
  // Tens of thousands of deliveries: slow under a sanitizer.
  ASSERT_TRUE(owner.WaitForNotifications(queued + 1, 120s));
  PumpFor(50ms);
  ASSERT_EQ(owner.reads.size(), static_cast<std::size_t>(queued + 1));
  EXPECT_EQ(owner.reads.front(), "d0");
  EXPECT_EQ(owner.reads.back(), "d" + std::to_string(queued));
}

// Closing in the middle of a burst (Search pressed again) drops what the
// receive thread had queued: the next opening sees only its own datagrams.
TEST_F(UdpCommStockBufferTest, ACloseDuringABurstLeavesNoneOfItForTheNextOpening) {
  OpenTowardsDevice();
  device.SendTo(Endpoint(), "handled");
  ASSERT_TRUE(owner.WaitForNotifications(1));
  const sockaddr_in first = Endpoint();
  SendBurstUnserved(device, 2000, "stale ");
  // Every datagram of the burst has left the kernel for the receive queue.
  ASSERT_TRUE(WaitWithoutServing([&] { return KernelQueuedBytes(first) == 0; }));

  udp.UDPClose();
  OpenTowardsDevice();
  device.SendTo(Endpoint(), "fresh");
  ASSERT_TRUE(owner.WaitForNotifications(2));
  PumpFor(100ms);
  EXPECT_EQ(owner.reads, (std::vector<std::string>{"handled", "fresh"}));
}

// However the owner treats its notifications (reading each one, reading none
// so that the ring fills, or not serving its event loop at all), destroying
// the endpoint in the middle of a flood ends its thread, and no notification
// reaches the owner afterwards.
TEST(UdpCommDestructionTest, DestroyingTheEndpointDuringAFloodEndsCleanly) {
  enum class Owner { ReadsEach, ReadsNone, NotServed };
  for (Owner behaviour : {Owner::ReadsEach, Owner::ReadsNone, Owner::NotServed}) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    RecordingOwner owner;
    auto udp = std::make_unique<CUDPComm>();
    owner.transport = udp.get();
    owner.readInHandler = behaviour == Owner::ReadsEach;
    ASSERT_EQ(udp->UDPConnect(&owner, 9, "127.0.0.1", "127.0.0.1"), 1);
    const sockaddr_in endpoint = UDPCommProbe::LocalAddress(*udp);

    std::atomic<bool> flooding{true};
    std::atomic<int> sent{0};
    std::thread flood([&] {
      LoopbackPeer device;
      while (flooding) {
        device.SendTo(endpoint, Pattern(64, sent));
        ++sent;
      }
    });
    if (behaviour == Owner::NotServed) {
      while (sent < 100) std::this_thread::yield();
    } else {
      ASSERT_TRUE(owner.WaitForNotifications(behaviour == Owner::ReadsEach ? 50 : 5));
    }
    udp.reset();
    const std::size_t announced = owner.notified.size();
    PumpFor(50ms);
    EXPECT_EQ(owner.notified.size(), announced);
    flooding = false;
    flood.join();
  }
}

// The endpoint is exported: an owner window that goes away while the
// endpoint is open must not be reached by a later datagram.
TEST(UdpCommOwnerTest, AnOwnerDestroyedWhileOpenIsNotNotified) {
  LoopbackPeer device;
  CUDPComm udp;
  auto owner = std::make_unique<RecordingOwner>();
  owner->transport = &udp;
  ASSERT_EQ(udp.UDPConnect(owner.get(), device.Port(), "127.0.0.1", "127.0.0.1"), 1);
  const sockaddr_in endpoint = UDPCommProbe::LocalAddress(udp);
  owner.reset();
  for (int i = 0; i < 7; ++i) device.SendTo(endpoint, "to nobody " + std::to_string(i));
  PumpFor(100ms);

  // A new owner of a new opening gets what comes next, and only that.
  RecordingOwner next;
  next.transport = &udp;
  udp.UDPClose();
  ASSERT_EQ(udp.UDPConnect(&next, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
  char hello[] = "hello";
  ASSERT_EQ(udp.UDPSend(hello, 5), 5);
  ASSERT_EQ(device.Receive(), "hello");
  device.SendTo(UDPCommProbe::LocalAddress(udp), "for next");
  ASSERT_TRUE(next.WaitForNotifications(1));
  EXPECT_EQ(next.reads, (std::vector<std::string>{"for next"}));
}

// The owner's handler may destroy the endpoint, or close it; either way the
// socket, its wake-up and the receive thread are gone as soon as the handler
// has returned.
TEST(UdpCommInHandlerTest, DestroyingOrClosingInsideTheHandlerReleasesEverythingOnReturn) {
  enum class Ending { Destroy, Close };
  // One opening first: the process's first thread makes a sanitizer start
  // helper threads of its own that live on, and they must not count here.
  {
    LoopbackPeer device;
    RecordingOwner owner;
    CUDPComm warmUp;
    owner.transport = &warmUp;
    ASSERT_EQ(warmUp.UDPConnect(&owner, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
    warmUp.UDPClose();
  }
  for (Ending ending : {Ending::Destroy, Ending::Close}) {
    SCOPED_TRACE(ending == Ending::Destroy ? "destroy" : "close");
    LoopbackPeer device;
    RecordingOwner owner;
    auto udp = std::make_unique<CUDPComm>();
    owner.transport = udp.get();
    const std::size_t descriptors = CountEntries("fd");
    const std::size_t threads = CountEntries("task");
    ASSERT_EQ(udp->UDPConnect(&owner, device.Port(), "127.0.0.1", "127.0.0.1"), 1);
    const sockaddr_in endpoint = UDPCommProbe::LocalAddress(*udp);
    owner.afterRead = [&] {
      if (ending == Ending::Destroy) {
        udp.reset();
        owner.transport = nullptr;
      } else {
        udp->UDPClose();
      }
    };
    device.SendTo(endpoint, "last");
    ASSERT_TRUE(owner.WaitForNotifications(1));
    EXPECT_EQ(CountEntries("fd"), descriptors);
    EXPECT_EQ(CountEntries("task"), threads);
    owner.afterRead = nullptr;
    PumpFor(20ms);
    EXPECT_EQ(owner.notified.size(), 1u);
  }
}

}  // namespace
