// SPDX-License-Identifier: MIT
// Two devices that claim one address, across the lab: answers from two
// sources that carry one address, two devices that answer from one address
// with different MACs, and two addresses that answer with one MAC. search
// marks and names them, apply refuses to pick one, and the exit status says
// so. And a device that answers what no device holds is not called silent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ctl/tests/ClaimingDevices.h"
#include "ctl/testing/CtlRunner.h"
#include "tests/lab/LabNetwork.h"

namespace {

using ctltest::ClaimingDevice;
using ctltest::ClaimingDevices;
using ctltest::RunCtl;
using testing::HasSubstr;

constexpr protocol::Ipv4 TEN = 0xC612000Au, ELEVEN = 0xC612000Bu, TWELVE = 0xC612000Cu;
const protocol::Mac MAC_A{2, 0, 0xC6, 0x12, 0, 0xA}, MAC_B{2, 0, 0xC6, 0x12, 0, 0xB}, MAC_C{2, 0, 0xC6, 0x12, 0, 0xC};

// The lab's network with the claiming devices on its device side and the
// test thread on its host side.
struct ConflictLab {
  explicit ConflictLab(std::vector<ClaimingDevice> played) : lab(3), devices(lab, std::move(played)) {
    if (lab.GetStatus() == lab::LabNetwork::Status::Ready) inHost.emplace(lab.EnterHost(&error));
  }
  lab::LabNetwork lab;
  ClaimingDevices devices;
  std::string error;
  std::optional<lab::NamespaceScope> inHost;
};

#define REQUIRE_CONFLICT_LAB(setup)                                                \
  CHRONEL_REQUIRE_LAB((setup).lab);                                               \
  ASSERT_TRUE((setup).devices.Ready()) << (setup).devices.Error();                \
  ASSERT_TRUE((setup).inHost && (setup).inHost->Entered()) << (setup).error

std::map<std::string, bool> ConflictBySource(const nlohmann::json& rows) {
  std::map<std::string, bool> flags;
  for (const auto& row : rows) flags[row["source"].get<std::string>() + " " + row["device"].get<std::string>()] = row.value("conflict", false);
  return flags;
}

TEST(CtlConflictLabTest, AnswersFromTwoSourcesThatCarryOneAddressAreMarked) {
  // .10 and .11 both claim .10; .12 claims its own.
  ConflictLab setup({{TEN, TEN, MAC_A}, {ELEVEN, TEN, MAC_B}, {TWELVE, TWELVE, MAC_C}});
  REQUIRE_CONFLICT_LAB(setup);
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--format", "json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(ConflictBySource(result.Json()), (std::map<std::string, bool>{{"198.18.0.10 198.18.0.10", true},
                                                                            {"198.18.0.11 198.18.0.10", true},
                                                                            {"198.18.0.12 198.18.0.12", false}}))
      << result.out;
  EXPECT_THAT(result.err, HasSubstr("address conflict: 198.18.0.10 is claimed by 198.18.0.10, 198.18.0.11"));
}

TEST(CtlConflictLabTest, TwoDevicesOnOneAddressAreToldApartByTheirMacs) {
  ConflictLab setup({{TEN, TEN, MAC_A}, {TEN, TEN, MAC_B}, {ELEVEN, ELEVEN, MAC_C}});
  REQUIRE_CONFLICT_LAB(setup);
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--details", "--format", "json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  std::multimap<std::string, std::string> macs;  // device -> mac, with the conflict flag
  for (const auto& row : result.Json()) {
    macs.emplace(row["device"], row["mac"].get<std::string>() + (row.value("conflict", false) ? " conflict" : ""));
  }
  EXPECT_EQ(macs, (std::multimap<std::string, std::string>{{"198.18.0.10", "02:00:C6:12:00:0A conflict"},
                                                            {"198.18.0.10", "02:00:C6:12:00:0B conflict"},
                                                            {"198.18.0.11", "02:00:C6:12:00:0C"}}))
      << result.out;
  EXPECT_THAT(result.err, HasSubstr("198.18.0.10 is claimed by 198.18.0.10 (02:00:C6:12:00:0A), 198.18.0.10 (02:00:C6:12:00:0B)"));

  // Without --details the two are still told apart, by their MACs alone.
  const auto plain = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--format", "csv"});
  EXPECT_EQ(plain.exitCode, 1) << plain.err;
  EXPECT_THAT(plain.out, HasSubstr("198.18.0.10,198.18.0.10,198.18.0.1,2,yes\n"));
}

TEST(CtlConflictLabTest, ApplyRefusesARowByAnAddressTwoDevicesClaimAndNamesBoth) {
  ConflictLab setup({{TEN, TEN, MAC_A}, {ELEVEN, TEN, MAC_B}, {TWELVE, TWELVE, MAC_C}});
  REQUIRE_CONFLICT_LAB(setup);
  const std::string plan = testing::TempDir() + "/conflict-plan.csv";
  std::ofstream(plan) << "device,gateway\n198.18.0.10,198.18.0.254\n02:00:C6:12:00:0B,198.18.0.254\n";
  const auto result = RunCtl({"apply", plan, "--from", lab::HOST_ADDRESS, "--wait", "300", "--dry-run", "--format", "json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const auto rows = result.Json();
  ASSERT_EQ(rows.size(), 2u) << result.out;
  EXPECT_EQ(rows[0]["result"], "failed");
  EXPECT_THAT(rows[0]["error"].get<std::string>(),
              HasSubstr("198.18.0.10 is claimed by 198.18.0.10 (02:00:C6:12:00:0A), 198.18.0.11 (02:00:C6:12:00:0B)"));
  EXPECT_EQ(rows[1]["result"], "would change");  // by MAC the device is known for sure
  EXPECT_EQ(rows[1]["matched"], "198.18.0.11");
}

// A MAC cloned onto a second device: .11 answers with .10's MAC.
TEST(CtlConflictLabTest, OneMacHeardFromTwoAddressesIsAConflictAndNamesNeitherDevice) {
  ConflictLab setup({{TEN, TEN, MAC_A}, {ELEVEN, ELEVEN, MAC_A}, {TWELVE, TWELVE, MAC_C}});
  REQUIRE_CONFLICT_LAB(setup);
  const auto search = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--details", "--format", "json"});
  EXPECT_EQ(search.exitCode, 1) << search.err;
  EXPECT_EQ(ConflictBySource(search.Json()), (std::map<std::string, bool>{{"198.18.0.10 198.18.0.10", true},
                                                                            {"198.18.0.11 198.18.0.11", true},
                                                                            {"198.18.0.12 198.18.0.12", false}}))
      << search.out;
  EXPECT_THAT(search.err, HasSubstr("MAC conflict: 02:00:C6:12:00:0A is claimed by 198.18.0.10, 198.18.0.11"));

  const std::string plan = testing::TempDir() + "/cloned-mac-plan.csv";
  std::ofstream(plan) << "device,gateway\n02:00:C6:12:00:0A,198.18.0.254\n198.18.0.11,198.18.0.254\n";
  const auto apply = RunCtl({"apply", plan, "--from", lab::HOST_ADDRESS, "--wait", "300", "--dry-run", "--format", "json"});
  EXPECT_EQ(apply.exitCode, 1) << apply.err;
  const auto rows = apply.Json();
  ASSERT_EQ(rows.size(), 2u) << apply.out;
  EXPECT_EQ(rows[0]["result"], "failed");
  EXPECT_EQ(rows[0]["matched"], nullptr);
  EXPECT_THAT(rows[0]["error"].get<std::string>(), HasSubstr("02:00:C6:12:00:0A is claimed by 198.18.0.10, 198.18.0.11"));
  EXPECT_EQ(rows[1]["result"], "would change");  // by its address the device is known for sure
  EXPECT_THAT(apply.err, HasSubstr("line 2 (02:00:C6:12:00:0A): 02:00:C6:12:00:0A is claimed by"));
}

// A device whose mode is neither static (0) nor dhcp (1) answered: it is
// not "no answer", and the value it gave is named.
TEST(CtlConflictLabTest, ADeviceAnsweringAnUnknownModeIsNotCalledSilent) {
  ClaimingDevice faulty{TEN, TEN, MAC_A};
  faulty.mode = 2;
  ConflictLab setup({faulty});
  REQUIRE_CONFLICT_LAB(setup);
  const auto show = RunCtl({"show", "198.18.0.10", "--format", "json"});
  EXPECT_EQ(show.exitCode, 1) << show.err;
  const auto rows = show.Json();
  ASSERT_EQ(rows.size(), 1u) << show.out;
  EXPECT_EQ(rows[0]["status"], "unknown value");
  EXPECT_EQ(rows[0]["mode"], "2");
  EXPECT_THAT(rows[0]["error"].get<std::string>(), HasSubstr("mode 2"));
  EXPECT_THAT(show.err, HasSubstr("198.18.0.10: ")) << "the value is said on standard error too";
}

// By address, show, set and reset hear every MAC that answers there: two
// devices are named, and no configuration frame goes to the address they share.
TEST(CtlConflictLabTest, ShowSetAndResetByAnAddressTwoDevicesAnswerNameBothAndChangeNothing) {
  ConflictLab setup({{TEN, TEN, MAC_A}, {TEN, TEN, MAC_B}});
  REQUIRE_CONFLICT_LAB(setup);
  struct Case {
    std::vector<std::string> arguments;
    const char* configurationFrame;  // as --trace shows it going out, when the command would send one
  };
  const Case cases[] = {
      {{"show", "198.18.0.10"}, nullptr},
      {{"set", "198.18.0.10", "--gateway", "198.18.0.1"}, "24 03 "},
      {{"reset", "198.18.0.10", "--yes"}, "24 55 "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    for (const char* more : {"--from", lab::HOST_ADDRESS, "--trace", "--timeout", "200"}) arguments.push_back(more);
    const auto result = RunCtl(arguments);
    EXPECT_EQ(result.exitCode, 1) << c.arguments[0] << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr("198.18.0.10: devices 02:00:C6:12:00:0A and 02:00:C6:12:00:0B answer at this "
                                      "address"))
        << c.arguments[0];
    if (c.configurationFrame) {
      EXPECT_THAT(result.err, testing::Not(HasSubstr(std::string("-> 198.18.0.10:23  ") + c.configurationFrame)))
          << c.arguments[0];
    }
  }
}

}  // namespace
