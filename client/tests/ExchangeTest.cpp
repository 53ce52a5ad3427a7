// SPDX-License-Identifier: MIT
// The engine on 127.0.0.1 against scripted devices, each a socket of its
// own: many devices in flight, silent and late ones, replies that do not
// fit, replies from a peer nobody asked, and every kind of acknowledgement.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "client/Client.h"
#include "client/LoopbackDevice.h"
#include "client/UdpLink.h"
#include "protocol/Frame.h"

namespace client {
namespace {

using namespace std::chrono_literals;
constexpr Ipv4 LOOPBACK = 0x7F000001u;

Settings SettingsOf(std::uint8_t last) {
  return Settings{AddressMode::Static, 0xC6120000u | last, 0xFFFFFF00u, 0xC6120001u, {0x02, 0, 0xC6, 0x12, 0, last}};
}

Bytes Framed(std::uint8_t code, Bytes payload) {
  return BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

std::uint8_t CodeOf(const Bytes& datagram) { return datagram.size() > 1 ? datagram[1] : 0; }

// A standard device that does something else for one command.
DeviceScript Except(std::uint8_t command, std::vector<ScriptedReply> replies, Settings settings = SettingsOf(10)) {
  DeviceScript standard = StandardDevice(settings);
  return [=](const Bytes& datagram) { return CodeOf(datagram) == command ? replies : standard(datagram); };
}

class ExchangeTest : public testing::Test {
 protected:
  void SetUp() override {
    const posix::Status opened = link.Open(LOOPBACK, 0, "");
    ASSERT_TRUE(opened) << opened.Why();
    options.timeout = 150ms;
    options.retries = 2;
  }

  LoopbackDevice& AddDevice(DeviceScript script) {
    devices.push_back(std::make_unique<LoopbackDevice>(std::move(script)));
    EXPECT_TRUE(devices.back()->Ready());
    return *devices.back();
  }

  int Sent(const LoopbackDevice& device, std::uint8_t code) const {
    int count = 0;
    for (const Bytes& datagram : device.Received()) count += CodeOf(datagram) == code;
    return count;
  }

  UdpLink link;
  ExchangeOptions options;
  std::vector<std::unique_ptr<LoopbackDevice>> devices;
};

TEST_F(ExchangeTest, ReadsEveryDeviceWhileOneIsSilentAndOneIsLate) {
  LoopbackDevice& prompt = AddDevice(StandardDevice(SettingsOf(10)));
  LoopbackDevice& silent = AddDevice([](const Bytes&) { return std::vector<ScriptedReply>{}; });
  // The mask reply comes after the first timeout but before the retries run out.
  LoopbackDevice& late = AddDevice(Except(CMD_QUERY_MASK, {{200ms, Framed(0x12, {255, 255, 0, 0})}}));

  const auto results = ReadSettings(link, {prompt.Address(), silent.Address(), late.Address()}, options);

  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[0].settings) << results[0].error;
  EXPECT_EQ(*results[0].settings, SettingsOf(10));
  EXPECT_FALSE(results[1].settings);
  EXPECT_EQ(results[1].error, "no answer to query mode after 3 tries");
  EXPECT_EQ(Sent(silent, CMD_QUERY_IP_MODE), 3);
  ASSERT_TRUE(results[2].settings) << results[2].error;
  EXPECT_EQ(results[2].settings->mask, 0xFFFF0000u);
  EXPECT_GE(Sent(late, CMD_QUERY_MASK), 2);
  // The chain ends with the final query, sent once, not waited for.
  EXPECT_EQ(Sent(prompt, CMD_QUERY_FINAL), 1);
}

TEST_F(ExchangeTest, RepliesThatDoNotFitAreIgnoredAndRetried) {
  struct Case {
    const char* name;
    std::vector<ScriptedReply> gatewayReplies;
    bool read;
  };
  const Bytes gateway = Framed(0x13, {10, 0, 0, 1});
  const Case cases[] = {
      {"short address", {{{}, Framed(0x13, {10, 0, 1})}}, false},
      {"another code", {{{}, Framed(0x12, {10, 0, 0, 1})}}, false},
      {"an acknowledgement", {{{}, Framed(0x04, {0})}}, false},
      {"split over two datagrams", {{{}, Bytes(gateway.begin(), gateway.begin() + 4)}, {{}, Bytes(gateway.begin() + 4, gateway.end())}}, true},
      {"twice in one datagram", {{{}, [&] { Bytes b = gateway; b.insert(b.end(), gateway.begin(), gateway.end()); return b; }()}}, true},
      {"after noise", {{{}, [&] { Bytes b{0x24, 0x24, 0x0D, 0x0A}; b.insert(b.end(), gateway.begin(), gateway.end()); return b; }()}}, true},
  };
  for (const Case& c : cases) {
    LoopbackDevice& device = AddDevice(Except(CMD_QUERY_GATEWAY, c.gatewayReplies));
    const auto results = ReadSettings(link, {device.Address()}, options);
    EXPECT_EQ(results[0].settings.has_value(), c.read) << c.name << ": " << results[0].error;
    if (c.read) {
      EXPECT_EQ(results[0].settings->gateway, 0x0A000001u) << c.name;
    } else {
      EXPECT_EQ(results[0].error, "no answer to query gateway after 3 tries") << c.name;
    }
  }
}

TEST_F(ExchangeTest, AReplyFromAPeerNotAskedIsIgnored) {
  // A stranger answers the mode query at once, in the asked device's place;
  // the asked device itself stays silent.
  const int stranger = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stranger, 0);
  const std::uint16_t clientPort = link.LocalPort();
  LoopbackDevice& asked = AddDevice([&](const Bytes&) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LOOPBACK);
    to.sin_port = htons(clientPort);
    const Bytes reply = Framed(0x10, {0});
    sendto(stranger, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return std::vector<ScriptedReply>{};
  });
  std::vector<TraceDirection> seen;
  options.trace = [&](const TraceEvent& event) { seen.push_back(event.direction); };
  const auto results = ReadSettings(link, {asked.Address()}, options);
  close(stranger);
  EXPECT_FALSE(results[0].settings);
  EXPECT_NE(std::find(seen.begin(), seen.end(), TraceDirection::Ignored), seen.end());
}

TEST_F(ExchangeTest, ManyDevicesWithAFewInFlightAtATime) {
  constexpr int COUNT = 40;
  std::vector<Peer> peers;
  for (int i = 0; i < COUNT; ++i) peers.push_back(AddDevice(StandardDevice(SettingsOf(static_cast<std::uint8_t>(i)))).Address());
  options.maxInFlight = 7;
  std::size_t lastDone = 0;
  options.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, std::size_t{COUNT});
    lastDone = done;
  };
  const auto results = ReadSettings(link, peers, options);
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_TRUE(results[i].settings) << i << ": " << results[i].error;
    EXPECT_EQ(results[i].peer, peers[i]);
    EXPECT_EQ(results[i].settings->address & 255, static_cast<Ipv4>(i));
  }
  EXPECT_EQ(lastDone, std::size_t{COUNT});
}

TEST_F(ExchangeTest, EachAcknowledgementIsReportedForWhatItIs) {
  struct Case {
    const char* name;
    Bytes acknowledgement;
    Acknowledgement expected;
  };
  const Case cases[] = {
      {"success", Framed(CMD_SET_MASK, {0}), Acknowledgement::Success},
      {"failure", Framed(CMD_SET_MASK, {1}), Acknowledgement::Failure},
      {"restart required", Framed(0x04, {0}), Acknowledgement::RestartRequired},
      {"other status", Framed(CMD_SET_MASK, {7}), Acknowledgement::UnknownStatus},
  };
  for (const Case& c : cases) {
    LoopbackDevice& device = AddDevice(Except(CMD_SET_MASK, {{{}, c.acknowledgement}}));
    const auto results =
        Configure(link, {{device.Address(), {SetMode(AddressMode::Dhcp), SetMask(0xFFFF0000u), SetGateway(1)}}}, options);
    ASSERT_EQ(results[0].changes.size(), 3u) << c.name;
    EXPECT_EQ(results[0].error, "") << c.name;
    EXPECT_EQ(results[0].changes[0].acknowledgement, Acknowledgement::Success) << c.name;
    EXPECT_EQ(results[0].changes[1].acknowledgement, c.expected) << c.name;
    EXPECT_EQ(results[0].changes[2].acknowledgement, Acknowledgement::Success) << c.name;
  }
}

// Two copies of one restart-required acknowledgement (a link that duplicates
// datagrams) must not answer the next change, which shares that code: here the
// device never answers the mask, so the mask must end unanswered.
TEST_F(ExchangeTest, ADuplicatedRestartAcknowledgementNeverAnswersTheNextChange) {
  const Bytes restart = Framed(0x04, {0});
  DeviceScript standard = StandardDevice(SettingsOf(10));
  LoopbackDevice& device = AddDevice([=](const Bytes& datagram) {
    if (CodeOf(datagram) == CMD_SET_IP) return std::vector<ScriptedReply>{{{}, restart}, {{}, restart}};
    if (CodeOf(datagram) == CMD_SET_MASK) return std::vector<ScriptedReply>{};
    return standard(datagram);
  });
  const auto results = Configure(link, {{device.Address(), {SetAddress(0xC6120063u), SetMask(0xFFFF0000u)}}}, options);
  EXPECT_EQ(results[0].changes[0].acknowledgement, Acknowledgement::RestartRequired);
  EXPECT_EQ(results[0].changes[1].acknowledgement, Acknowledgement::NoAnswer);
  EXPECT_EQ(results[0].error, "no answer to set mask after 3 tries");
  EXPECT_EQ(Sent(device, CMD_SET_MASK), 3);
}

TEST_F(ExchangeTest, AnUnansweredChangeStopsTheChangesAfterIt) {
  LoopbackDevice& device = AddDevice(Except(CMD_SET_MASK, {}));
  const auto results = Configure(link, {{device.Address(), {SetAddress(0x0A000002u), SetMask(0xFF000000u), SetGateway(1)}}}, options);
  EXPECT_EQ(results[0].error, "no answer to set mask after 3 tries");
  EXPECT_EQ(results[0].changes[0].acknowledgement, Acknowledgement::Success);
  EXPECT_EQ(results[0].changes[1].acknowledgement, Acknowledgement::NoAnswer);
  EXPECT_EQ(results[0].changes[2].acknowledgement, Acknowledgement::NotSent);
  EXPECT_EQ(Sent(device, CMD_SET_GATEWAY), 0);
}

}  // namespace
}  // namespace client
