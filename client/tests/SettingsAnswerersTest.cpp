// SPDX-License-Identifier: MIT
// The loopback device answers every query of the settings table, and the
// query chain reads every setting of the table back from it.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/Client.h"
#include "client/LoopbackDevice.h"
#include "client/UdpLink.h"
#include "protocol/Frame.h"
#include "protocol/testing/SettingsWalk.h"

namespace client {
namespace {

TEST(SettingsAnswerersTest, TheLoopbackDeviceAnswersEveryQueryOfTheTable) {
  const protocol::Settings held = protocol::testing::DistinctSettings();
  DeviceScript device = StandardDevice(held);
  protocol::testing::ExpectEverySettingAnswered(
      [&](std::uint8_t query) -> std::optional<protocol::Bytes> {
        const std::vector<ScriptedReply> replies = device(protocol::BuildCommandFrame(query));
        if (replies.size() != 1) return std::nullopt;
        const protocol::Bytes& frame = replies[0].bytes;
        if (frame.size() < protocol::FRAME_OVERHEAD || frame[1] != query) return std::nullopt;
        return protocol::Bytes(frame.begin() + 2, frame.end() - (protocol::FRAME_OVERHEAD - 2));
      },
      held);
}

TEST(SettingsAnswerersTest, TheQueryChainReadsEverySettingOfTheTable) {
  const protocol::Settings held = protocol::testing::DistinctSettings();
  LoopbackDevice device(StandardDevice(held));
  ASSERT_TRUE(device.Ready());
  UdpLink link;
  const posix::Status opened = link.Open(0x7F000001u, 0, "");
  ASSERT_TRUE(opened) << opened.Why();
  const auto results = ReadSettings(link, {device.Address()}, ExchangeOptions{});
  ASSERT_TRUE(results[0].settings) << results[0].error;
  EXPECT_EQ(*results[0].settings, held);
  // One query per row, in the table's order (the final query that follows
  // needs no answer, so it may not have arrived yet).
  std::vector<std::uint8_t> asked, chain;
  for (const protocol::Bytes& datagram : device.Received()) asked.push_back(datagram[1]);
  for (const protocol::SettingInfo& row : protocol::SETTINGS) chain.push_back(row.query);
  asked.resize(std::min(asked.size(), chain.size()));
  EXPECT_EQ(asked, chain);
}

}  // namespace
}  // namespace client
