// SPDX-License-Identifier: MIT
// The engine on 127.0.0.1 against scripted devices, each a socket of its
// own: many devices in flight, silent and late ones, replies that do not
// fit, replies from a peer nobody asked, and every kind of acknowledgement.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "client/Client.h"
#include "client/LoopbackDevice.h"
#include "client/UdpLink.h"
#include "protocol/Frame.h"

namespace client {
namespace {

using namespace std::chrono_literals;
constexpr protocol::Ipv4 LOOPBACK = 0x7F000001u;

protocol::Settings SettingsOf(std::uint8_t last) {
  return protocol::Settings{protocol::AddressMode::Static, 0xC6120000u | last, 0xFFFFFF00u, 0xC6120001u, {0x02, 0, 0xC6, 0x12, 0, last}};
}

protocol::Bytes Framed(std::uint8_t code, protocol::Bytes payload) {
  return protocol::BuildCommandFrame(code, payload.data(), static_cast<int>(payload.size()));
}

std::uint8_t CodeOf(const protocol::Bytes& datagram) { return datagram.size() > 1 ? datagram[1] : 0; }

// A standard device that does something else for one command.
DeviceScript Except(std::uint8_t command, std::vector<ScriptedReply> replies, protocol::Settings settings = SettingsOf(10)) {
  DeviceScript standard = StandardDevice(settings);
  return [=](const protocol::Bytes& datagram) { return CodeOf(datagram) == command ? replies : standard(datagram); };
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
    for (const protocol::Bytes& datagram : device.Received()) count += CodeOf(datagram) == code;
    return count;
  }

  UdpLink link;
  ExchangeOptions options;
  std::vector<std::unique_ptr<LoopbackDevice>> devices;
};

TEST_F(ExchangeTest, ReadsEveryDeviceWhileOneIsSilentAndOneIsLate) {
  LoopbackDevice& prompt = AddDevice(StandardDevice(SettingsOf(10)));
  LoopbackDevice& silent = AddDevice([](const protocol::Bytes&) { return std::vector<ScriptedReply>{}; });
  // The mask reply comes after the device's prompt round trips say it is
  // lost, but before the retries run out.
  LoopbackDevice& late = AddDevice(Except(protocol::CMD_QUERY_MASK, {{100ms, Framed(0x12, {255, 255, 0, 0})}}));
  options.minTimeout = 20ms;  // a floor below the late reply's 100 ms, so that its try is sent again

  const auto results = ReadSettings(link, {prompt.Address(), silent.Address(), late.Address()}, options);

  ASSERT_EQ(results.size(), 3u);
  ASSERT_TRUE(results[0].settings) << results[0].error;
  EXPECT_EQ(*results[0].settings, SettingsOf(10));
  EXPECT_FALSE(results[1].settings);
  EXPECT_EQ(results[1].error, "no answer to query mode after 3 tries");
  EXPECT_EQ(Sent(silent, protocol::CMD_QUERY_IP_MODE), 3);
  ASSERT_TRUE(results[2].settings) << results[2].error;
  EXPECT_EQ(results[2].settings->mask, 0xFFFF0000u);
  EXPECT_GE(Sent(late, protocol::CMD_QUERY_MASK), 2);
  // The chain ends with the final query, sent once, not waited for.
  EXPECT_EQ(Sent(prompt, protocol::CMD_QUERY_FINAL), 1);
}

TEST_F(ExchangeTest, RepliesThatDoNotFitAreIgnoredAndRetried) {
  struct Case {
    const char* name;
    std::vector<ScriptedReply> gatewayReplies;
    bool read;
  };
  const protocol::Bytes gateway = Framed(0x13, {10, 0, 0, 1});
  const Case cases[] = {
      {"short address", {{{}, Framed(0x13, {10, 0, 1})}}, false},
      {"another code", {{{}, Framed(0x12, {10, 0, 0, 1})}}, false},
      {"an acknowledgement", {{{}, Framed(0x04, {0})}}, false},
      {"split over two datagrams", {{{}, protocol::Bytes(gateway.begin(), gateway.begin() + 4)}, {{}, protocol::Bytes(gateway.begin() + 4, gateway.end())}}, true},
      {"twice in one datagram", {{{}, [&] { protocol::Bytes b = gateway; b.insert(b.end(), gateway.begin(), gateway.end()); return b; }()}}, true},
      {"after noise", {{{}, [&] { protocol::Bytes b{0x24, 0x24, 0x0D, 0x0A}; b.insert(b.end(), gateway.begin(), gateway.end()); return b; }()}}, true},
  };
  for (const Case& c : cases) {
    LoopbackDevice& device = AddDevice(Except(protocol::CMD_QUERY_GATEWAY, c.gatewayReplies));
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
  LoopbackDevice& asked = AddDevice([&](const protocol::Bytes&) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LOOPBACK);
    to.sin_port = htons(clientPort);
    const protocol::Bytes reply = Framed(0x10, {0});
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
  options.initialInFlight = 2;
  options.maxInFlight = 7;
  ExchangeCounts counts;
  options.counted = [&](const ExchangeCounts& run) { counts += run; };
  std::size_t lastDone = 0;
  options.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, std::size_t{COUNT});
    lastDone = done;
  };
  const auto results = ReadSettings(link, peers, options);
  for (int i = 0; i < COUNT; ++i) {
    ASSERT_TRUE(results[i].settings) << i << ": " << results[i].error;
    EXPECT_EQ(results[i].peer, peers[i]);
    EXPECT_EQ(results[i].settings->address & 255, static_cast<protocol::Ipv4>(i));
  }
  EXPECT_EQ(lastDone, std::size_t{COUNT});
  EXPECT_EQ(counts.mostInFlight, 7u) << "grown from 2 while answers came, and no further";
}

TEST_F(ExchangeTest, EachAcknowledgementIsReportedForWhatItIs) {
  struct Case {
    const char* name;
    protocol::Bytes acknowledgement;
    Acknowledgement expected;
  };
  const Case cases[] = {
      {"success", Framed(protocol::CMD_SET_MASK, {0}), Acknowledgement::Success},
      {"failure", Framed(protocol::CMD_SET_MASK, {1}), Acknowledgement::Failure},
      {"restart required", Framed(0x04, {0}), Acknowledgement::RestartRequired},
      {"other status", Framed(protocol::CMD_SET_MASK, {7}), Acknowledgement::UnknownStatus},
  };
  for (const Case& c : cases) {
    LoopbackDevice& device = AddDevice(Except(protocol::CMD_SET_MASK, {{{}, c.acknowledgement}}));
    const auto results =
        Configure(link, {{device.Address(), {SetMode(protocol::AddressMode::Dhcp), SetMask(0xFFFF0000u), SetGateway(1)}}}, options);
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
  const protocol::Bytes restart = Framed(0x04, {0});
  DeviceScript standard = StandardDevice(SettingsOf(10));
  LoopbackDevice& device = AddDevice([=](const protocol::Bytes& datagram) {
    if (CodeOf(datagram) == protocol::CMD_SET_IP) return std::vector<ScriptedReply>{{{}, restart}, {{}, restart}};
    if (CodeOf(datagram) == protocol::CMD_SET_MASK) return std::vector<ScriptedReply>{};
    return standard(datagram);
  });
  const auto results = Configure(link, {{device.Address(), {SetAddress(0xC6120063u), SetMask(0xFFFF0000u)}}}, options);
  EXPECT_EQ(results[0].changes[0].acknowledgement, Acknowledgement::RestartRequired);
  EXPECT_EQ(results[0].changes[1].acknowledgement, Acknowledgement::NoAnswer);
  EXPECT_EQ(results[0].error, "no answer to set mask after 3 tries");
  EXPECT_EQ(Sent(device, protocol::CMD_SET_MASK), 3);
}

// A link whose far end the test scripts: each frame sent is answered at once
// by the datagrams the script gives, all of them waiting together for the
// next read, so what is queued when the engine reads is exactly known.
class ScriptedLink : public Link {
 public:
  explicit ScriptedLink(std::function<std::vector<protocol::Bytes>(const protocol::Bytes&)> script) : script_(std::move(script)) {
    if (pipe2(wakeUp_, O_NONBLOCK | O_CLOEXEC) != 0) wakeUp_[0] = wakeUp_[1] = -1;
  }
  ~ScriptedLink() override {
    close(wakeUp_[0]);
    close(wakeUp_[1]);
  }
  int Fd() const override { return wakeUp_[0]; }
  bool Send(const Peer&, const protocol::Bytes& frame) override {
    for (protocol::Bytes& datagram : script_(frame)) waiting_.push_back(std::move(datagram));
    return waiting_.empty() || write(wakeUp_[1], "!", 1) == 1;
  }
  void Drain(const std::function<void(const Peer&, const std::uint8_t*, std::size_t)>& take) override {
    char drained[64];
    while (read(wakeUp_[0], drained, sizeof drained) > 0) {
    }
    std::vector<protocol::Bytes> datagrams;
    datagrams.swap(waiting_);
    for (const protocol::Bytes& datagram : datagrams) take(PEER, datagram.data(), datagram.size());
  }
  std::string Name(const Peer&) const override { return "scripted"; }

  static constexpr Peer PEER{LOOPBACK, 23};

 private:
  std::function<std::vector<protocol::Bytes>(const protocol::Bytes&)> script_;
  std::vector<protocol::Bytes> waiting_;
  int wakeUp_[2];
};

// A standard device's answers, except for the commands given.
std::function<std::vector<protocol::Bytes>(const protocol::Bytes&)> Answering(std::map<std::uint8_t, std::vector<protocol::Bytes>> except) {
  DeviceScript standard = StandardDevice(SettingsOf(10));
  return [=](const protocol::Bytes& frame) {
    if (const auto found = except.find(CodeOf(frame)); found != except.end()) return found->second;
    std::vector<protocol::Bytes> datagrams;
    for (const ScriptedReply& reply : standard(frame)) datagrams.push_back(reply.bytes);
    return datagrams;
  };
}

protocol::Bytes Joined(protocol::Bytes first, const protocol::Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A step is answered only by a frame read after that step was sent: frames a
// device sent early (bundled with the previous answer, or queued beside it)
// answer nothing, and the step's own answer, which comes later, is taken.
TEST_F(ExchangeTest, AFrameReadBeforeAStepWasSentNeverAnswersIt) {
  const protocol::Bytes early = Framed(protocol::CMD_QUERY_IP, {6, 6, 6, 6});
  const protocol::Bytes mode = Framed(protocol::CMD_QUERY_IP_MODE, {0});
  struct Case {
    const char* name;
    std::vector<protocol::Bytes> modeAnswer;
  };
  const Case cases[] = {
      {"in the datagram of the previous answer", {Joined(mode, early)}},
      {"in a datagram queued beside it", {mode, early}},
  };
  for (const Case& c : cases) {
    ScriptedLink scripted(Answering({{protocol::CMD_QUERY_IP_MODE, c.modeAnswer}}));
    const auto results = ReadSettings(scripted, {ScriptedLink::PEER}, options);
    ASSERT_TRUE(results[0].settings) << c.name << ": " << results[0].error;
    EXPECT_EQ(results[0].settings->address, SettingsOf(10).address) << c.name;
  }
}

// An acknowledgement that came before its change was sent is no answer to it:
// the device's own answer (a failure, or none) is what is reported.
TEST_F(ExchangeTest, AnAcknowledgementThatCameBeforeItsChangeIsNotItsAnswer) {
  const protocol::Bytes maskDone = Framed(protocol::CMD_SET_MASK, {0});
  const protocol::Bytes gatewayDone = Framed(protocol::CMD_SET_GATEWAY, {0});
  const protocol::Bytes gatewayFailed = Framed(protocol::CMD_SET_GATEWAY, {1});
  const protocol::Bytes restart = Framed(0x04, {0});
  const protocol::Bytes fenceReply = Framed(protocol::CMD_QUERY_IP_MODE, {0});
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::map<std::uint8_t, std::vector<protocol::Bytes>> answers;
    Acknowledgement second;
  };
  const Case cases[] = {
      {"bundled",
       {SetMask(0xFFFF0000u), SetGateway(0xC6120001u)},
       {{protocol::CMD_SET_MASK, {Joined(maskDone, gatewayDone)}}, {protocol::CMD_SET_GATEWAY, {gatewayFailed}}},
       Acknowledgement::Failure},
      {"queued beside it",
       {SetMask(0xFFFF0000u), SetGateway(0xC6120001u)},
       {{protocol::CMD_SET_MASK, {maskDone, gatewayDone}}, {protocol::CMD_SET_GATEWAY, {gatewayFailed}}},
       Acknowledgement::Failure},
      // The restart-required fence answered by a reply bundled with the
      // acknowledgement, then a doubled acknowledgement taken for the next change.
      {"fence beaten",
       {SetAddress(0xC6120063u), SetMask(0xFFFF0000u)},
       {{protocol::CMD_SET_IP, {Joined(restart, fenceReply), restart}}, {protocol::CMD_SET_MASK, {}}},
       Acknowledgement::NoAnswer},
  };
  for (const Case& c : cases) {
    ScriptedLink scripted(Answering(c.answers));
    const auto results = Configure(scripted, {{ScriptedLink::PEER, c.changes}}, options);
    ASSERT_EQ(results[0].changes.size(), 2u) << c.name;
    EXPECT_EQ(results[0].changes[1].acknowledgement, c.second) << c.name;
  }
}

TEST_F(ExchangeTest, AnUnansweredChangeStopsTheChangesAfterIt) {
  LoopbackDevice& device = AddDevice(Except(protocol::CMD_SET_MASK, {}));
  const auto results = Configure(link, {{device.Address(), {SetAddress(0x0A000002u), SetMask(0xFF000000u), SetGateway(1)}}}, options);
  EXPECT_EQ(results[0].error, "no answer to set mask after 3 tries");
  EXPECT_EQ(results[0].changes[0].acknowledgement, Acknowledgement::Success);
  EXPECT_EQ(results[0].changes[1].acknowledgement, Acknowledgement::NoAnswer);
  EXPECT_EQ(results[0].changes[2].acknowledgement, Acknowledgement::NotSent);
  EXPECT_EQ(Sent(device, protocol::CMD_SET_GATEWAY), 0);
}


// Each try waits as long as the device's own round trips say: a prompt device
// that lost one query is asked again after milliseconds, not after the whole
// initial wait; a slow one is never asked twice while its answer is on the way.
TEST_F(ExchangeTest, EachDeviceIsAskedAgainAfterItsOwnRoundTrip) {
  int maskQueries = 0;
  DeviceScript standard = StandardDevice(SettingsOf(10));
  LoopbackDevice& lossy = AddDevice([&maskQueries, standard](const protocol::Bytes& datagram) {
    if (CodeOf(datagram) == protocol::CMD_QUERY_MASK && maskQueries++ == 0) return std::vector<ScriptedReply>{};  // lost
    return standard(datagram);
  });
  DeviceScript slowStandard = StandardDevice(SettingsOf(11));
  LoopbackDevice& slow = AddDevice([slowStandard](const protocol::Bytes& datagram) {
    std::vector<ScriptedReply> replies = slowStandard(datagram);
    for (ScriptedReply& reply : replies) reply.delay = 150ms;
    return replies;
  });
  options.timeout = 400ms;  // above the slow device's round trip, far above the prompt one's
  ExchangeCounts counts;
  options.counted = [&](const ExchangeCounts& run) { counts += run; };
  const auto start = std::chrono::steady_clock::now();
  const auto results = ReadSettings(link, {lossy.Address()}, options);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(results[0].settings) << results[0].error;
  EXPECT_LT(took, 300ms) << "the lost mask query was sent again after the device's own round trip";
  EXPECT_EQ(Sent(lossy, protocol::CMD_QUERY_MASK), 2);

  options.minTimeout = 250ms;  // a margin over the slow device's round trip on a busy machine
  const auto slowResults = ReadSettings(link, {slow.Address()}, options);
  ASSERT_TRUE(slowResults[0].settings) << slowResults[0].error;
  for (const std::uint8_t query : {protocol::CMD_QUERY_IP_MODE, protocol::CMD_QUERY_IP, protocol::CMD_QUERY_MASK, protocol::CMD_QUERY_GATEWAY, protocol::CMD_QUERY_MAC}) {
    EXPECT_EQ(Sent(slow, query), 1) << "query " << int{query};
  }
  EXPECT_EQ(counts.resends, 1u);
}

// Copies of answers, and answers to a try that was sent again, are counted
// for what they are and never answer a later step.
TEST_F(ExchangeTest, CopiesAndLateAnswersAreCountedAndAnswerNoLaterStep) {
  struct Case {
    const char* name;
    std::chrono::milliseconds delay;  // of every answer after the first
    int copies;                       // of every answer
    std::chrono::milliseconds floor;  // of the device's timer
    bool duplicates, late;
  };
  const Case cases[] = {
      {"every answer doubled", 0ms, 2, 300ms, true, false},
      // The first answer is slower than the floor of a prompt device's timer:
      // its query was sent again, and both answers come.
      {"every answer late", 150ms, 1, 20ms, false, true},
  };
  for (const Case& c : cases) {
    DeviceScript standard = StandardDevice(SettingsOf(10));
    LoopbackDevice& device = AddDevice([=, first = true](const protocol::Bytes& datagram) mutable {
      std::vector<ScriptedReply> replies;
      for (const ScriptedReply& reply : standard(datagram)) {
        for (int i = 0; i < c.copies; ++i) replies.push_back({first ? 0ms : c.delay, reply.bytes});
      }
      first = false;  // the first answer measures the round trip as prompt
      return replies;
    });
    options.timeout = 500ms;
    options.minTimeout = c.floor;
    ExchangeCounts counts;
    options.counted = [&](const ExchangeCounts& run) { counts += run; };
    const auto results = ReadSettings(link, {device.Address()}, options);
    ASSERT_TRUE(results[0].settings) << c.name << ": " << results[0].error;
    EXPECT_EQ(*results[0].settings, SettingsOf(10)) << c.name;
    EXPECT_EQ(counts.duplicates > 0, c.duplicates) << c.name;
    EXPECT_EQ(counts.lateAfterResend > 0, c.late) << c.name;
    EXPECT_EQ(counts.resends > 0, c.late) << c.name;
    EXPECT_EQ(counts.stray, 0u) << c.name;
  }
}

}  // namespace
}  // namespace client
