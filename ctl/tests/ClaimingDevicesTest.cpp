// SPDX-License-Identifier: MIT
// The conflict tests' devices answer every query of the settings table, so
// `search --details` reads their settings whole.
#include <gtest/gtest.h>

#include "ctl/tests/ClaimingDevices.h"
#include "protocol/Frame.h"
#include "protocol/testing/SettingsWalk.h"

namespace ctltest {
namespace {

TEST(SettingsAnswerersTest, AClaimingDeviceAnswersEveryQueryOfTheTable) {
  const ClaimingDevice device{0xC612000Bu, 0xC612000Au, {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
  protocol::testing::ExpectEverySettingAnswered(
      [&](std::uint8_t query) -> std::optional<protocol::Bytes> {
        const std::optional<protocol::Bytes> frame = ReplyOf(device, query);
        if (!frame || frame->size() < protocol::FRAME_OVERHEAD || (*frame)[1] != query) return std::nullopt;
        return protocol::Bytes(frame->begin() + 2, frame->end() - (protocol::FRAME_OVERHEAD - 2));
      },
      SettingsOf(device));
}

}  // namespace
}  // namespace ctltest
