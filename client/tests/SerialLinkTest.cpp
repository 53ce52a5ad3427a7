// SPDX-License-Identifier: MIT
// The client's serial link on a pty pair: a line that hangs up is lost at
// once, whatever the link last did; a line another program holds is not
// opened; bytes a chattering device left on the line answer no step.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "client/Client.h"
#include "client/LoopbackDevice.h"
#include "client/SerialLink.h"
#include "posix/testing/PtyPair.h"

namespace {

using posix::testing::PtyPair;

TEST(SerialLink, AHungUpLineIsLostBeforeAnyReadOrWriteFindsOut) {
  PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  client::SerialLink link;
  const posix::Status opened = link.Open(line.SlavePath(), 115200);
  ASSERT_TRUE(opened) << opened.Why();
  EXPECT_FALSE(link.Lost());
  line.HangUp();
  // A wait on the line sees the hang-up first; the command that waited must
  // be told the line went, not that its replies are missing.
  EXPECT_TRUE(link.Lost());
}

TEST(SerialLink, ALineHeldByAnotherOpenerIsRefusedAsInUse) {
  PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  client::SerialLink first, second;
  const posix::Status opened = first.Open(line.SlavePath(), 115200);
  ASSERT_TRUE(opened) << opened.Why();
  const posix::Status refused = second.Open(line.SlavePath(), 115200);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Why(), line.SlavePath() + ": in use by another program");
}

// The device answers the address query and, in the same burst, sends a mask
// reply nobody asked for. That frame was on the line before the mask query
// went out: it is read, dropped and traced, and the mask is the device's own
// answer to its query.
TEST(SerialLink, BytesWaitingWhenAStepIsSentAnswerNoStep) {
  PtyPair line;
  ASSERT_TRUE(line.IsOpen());
  client::SerialLink link;
  const posix::Status opened = link.Open(line.SlavePath(), 115200);
  ASSERT_TRUE(opened) << opened.Why();
  const protocol::Settings held{protocol::AddressMode::Static, 0xC612000Au, 0xFFFFFF00u, 0xC6120001u, {2, 0, 0xC6, 0x12, 0, 10}};
  const protocol::Bytes chatter = protocol::BuildCommandFrame(protocol::CMD_QUERY_MASK, std::vector<std::uint8_t>{1, 2, 3, 4}.data(), 4);
  std::thread device([&] {
    const client::DeviceScript answer = client::StandardDevice(held);
    const std::size_t queryLength = protocol::BuildCommandFrame(protocol::CMD_QUERY_IP_MODE).size();
    for (int query = 0; query < 6; ++query) {
      const std::string received = line.Receive(queryLength);
      if (received.size() < queryLength) return;
      protocol::Bytes burst;
      for (const client::ScriptedReply& reply : answer(protocol::Bytes(received.begin(), received.end()))) {
        burst.insert(burst.end(), reply.bytes.begin(), reply.bytes.end());
      }
      if (static_cast<std::uint8_t>(received[1]) == protocol::CMD_QUERY_IP) burst.insert(burst.end(), chatter.begin(), chatter.end());
      line.Send(burst.data(), burst.size());
    }
  });
  client::ExchangeOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  options.retries = 0;
  std::vector<protocol::Bytes> ignored;
  options.trace = [&](const client::TraceEvent& event) {
    if (event.direction == client::TraceDirection::Ignored) ignored.emplace_back(event.bytes, event.bytes + event.length);
  };
  const auto results = client::ReadSettings(link, {client::Peer{}}, options);
  device.join();
  ASSERT_TRUE(results[0].settings) << results[0].error;
  EXPECT_EQ(*results[0].settings, held);
  EXPECT_NE(std::find(ignored.begin(), ignored.end(), chatter), ignored.end()) << "the dropped frame is traced";
}

}  // namespace
