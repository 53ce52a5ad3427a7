// SPDX-License-Identifier: MIT
// How a change is judged from its acknowledgement and what reads back.
#include <gtest/gtest.h>

#include "ctl/Changes.h"
#include "protocol/testing/SettingsWalk.h"

namespace ctl {
namespace {

using client::Acknowledgement;

// Checks the steps from wanted settings to a verdict: which changes are sent and in what order,
// how each change is named, printed and compared, and what is concluded from the acknowledgement
// and the read-back. The inputs are built in memory, so no device or network is involved. The
// settings table drives the second test, so a new settable row is covered without editing it.
TEST(ChangesTest, OnlyWhatDiffersIsSentModeFirstAddressLast) {
  const protocol::Settings current{protocol::AddressMode::Static, 0xC612000Au, 0xFFFFFF00u, 0xC6120001u, {}};
  Wanted wanted;
  wanted.ip = 0xC6120032u;
  wanted.mask = 0xFFFFFF00u;  // already so
  wanted.gateway = 0xC61200FEu;
  wanted.mode = protocol::AddressMode::Dhcp;
  std::vector<std::string> fields;
  for (const auto& change : ChangesFor(wanted, current)) fields.push_back(FieldName(change.command));
  EXPECT_EQ(fields, (std::vector<std::string>{"mode", "gateway", "ip"}));
  // Without current settings there is nothing to compare with, so the mask that was dropped above
  // is sent too: four changes instead of three.
  EXPECT_EQ(ChangesFor(wanted).size(), 4u);
}

TEST(ChangesTest, EverySettableRowIsNamedShownAndComparedByItsKind) {
  const protocol::Settings wanted = protocol::testing::DistinctSettings();
  // The default settings act as the device that has not taken the change, so each settable value
  // in the distinct settings must differ from its default for Holds to be false.
  const protocol::Settings other{};
  for (const protocol::SettingInfo& row : protocol::SETTINGS) {
    if (!row.set) continue;
    SCOPED_TRACE(row.column);
    const client::Change change{*row.set, protocol::EncodeSetting(row, wanted)};
    EXPECT_STREQ(FieldName(change.command), row.column);
    EXPECT_EQ(ValueText(change), protocol::SettingText(row, wanted));
    EXPECT_TRUE(Holds(change, wanted));
    EXPECT_FALSE(Holds(change, other));
    EXPECT_EQ(CurrentText(change, other), protocol::SettingText(row, other));
  }
}

TEST(ChangesTest, VerdictFollowsAcknowledgementThenReadBack) {
  const client::Change mask = client::SetMask(0xFFFF0000u);
  client::SettingsResult holds{{}, protocol::Settings{}, ""};
  holds.settings->mask = 0xFFFF0000u;
  client::SettingsResult old{{}, protocol::Settings{}, ""};
  old.settings->mask = 0xFFFFFF00u;
  // No settings plus an error text stands for a failed read-back; the text ends up in the
  // verdict's detail.
  const client::SettingsResult unread{{}, std::nullopt, "no answer to query mode after 3 tries"};
  const struct {
    Acknowledgement ack;
    std::uint8_t status;
    bool verify;
    const client::SettingsResult* readBack;
    const char* verified;
    const char* detail;
    bool ok;
  } cases[] = {
      {Acknowledgement::Success, 0, false, nullptr, "", "", true},
      {Acknowledgement::Success, 0, true, &holds, "holds", "", true},
      {Acknowledgement::Success, 0, true, &old, "differs", "mask reads back as 255.255.255.0", false},
      {Acknowledgement::RestartRequired, 0, true, &old, "pending", "", true},
      {Acknowledgement::RestartRequired, 0, true, &holds, "holds", "", true},
      {Acknowledgement::Success, 0, true, &unread, "unread", "cannot read back mask: no answer to query mode after 3 tries", false},
      {Acknowledgement::Failure, 1, true, &holds, "", "set mask: failure", false},
      {Acknowledgement::UnknownStatus, 7, false, nullptr, "", "set mask: unknown status 7", false},
      {Acknowledgement::NoAnswer, 0, true, &holds, "", "set mask: no answer", false},
  };
  for (const auto& c : cases) {
    // A bad acknowledgement settles the verdict before the read-back counts: failure and no answer
    // leave verified empty although the mask holds. After a restart-required answer the old mask
    // is "pending" and still ok, while after a plain success the same mask is "differs" and not
    // ok.
    const Verdict verdict = Judge(mask, client::ChangeResult{mask.command, c.ack, c.status}, c.verify, c.readBack);
    EXPECT_EQ(verdict.verified, c.verified) << client::DescribeAcknowledgement(c.ack);
    EXPECT_EQ(verdict.detail, c.detail) << client::DescribeAcknowledgement(c.ack);
    EXPECT_EQ(verdict.ok, c.ok) << client::DescribeAcknowledgement(c.ack);
  }
  const client::Change reset = client::FactoryReset();
  EXPECT_EQ(Judge(reset, client::ChangeResult{reset.command, Acknowledgement::NoAnswer, 0}, false, nullptr).detail,
            "reset: no answer");
}

}  // namespace
}  // namespace ctl
