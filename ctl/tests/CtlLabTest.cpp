// SPDX-License-Identifier: MIT
// chronelctl across the lab network against chronel-device: search from one
// address and from all, search --details at scale, show with a silent and a
// late device, set --verify per field with every kind of acknowledgement,
// reset with and without --yes, --trace, and doctor on the lab's host side;
// a search reply split over two datagrams; search and show unprivileged;
// --from by interface; a sweep's progress on a terminal.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

#include "ctl/tests/ClaimingDevices.h"
#include "ctl/testing/CtlLab.h"
#include "ctl/testing/CtlRunner.h"
#include "ctl/testing/LabNeighbours.h"
#include "posix/testing/PtyPair.h"
#include "tests/lab/LabNetwork.h"

// Checks chronelctl by four things: its exit status, its parsed standard output, its standard
// error, and the simulator's log of the frames that reached each device. Most tests build a CtlLab
// from a device count and a list of faults, confirm it with REQUIRE_CTL_LAB and then call RunCtl,
// often several times. Device settings and the addresses on lab0 persist between those calls, so a
// later step sees what an earlier one changed, and log counts include earlier traffic. The table
// test with two claiming devices builds its network by hand, and the sweep test starts the program
// through OnATerminal, which puts its standard error on a pseudo-terminal.
extern char** environ;

namespace {

using ctltest::CtlLab;
using ctltest::Received;
using ctltest::RunCtl;
using testing::HasSubstr;

// Device .11 sends its answer twice, so four answers arrive for three devices. They must fold into
// three rows, with the repeat showing as a count of 2.
TEST(CtlLabTest, SearchFromOneAddressFoldsRepeatedAnswers) {
  CtlLab setup(3, {"--fault", "double,dev=198.18.0.11"});
  REQUIRE_CTL_LAB(setup);
  // Exit status 0 is part of the check: a repeated answer from the same device is no address
  // conflict, which would end the search with 1.
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "500", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto answers = result.Json();
  ASSERT_EQ(answers.size(), 3u) << result.out;
  std::set<std::string> devices;
  for (const auto& answer : answers) {
    devices.insert(answer["device"].get<std::string>());
    EXPECT_EQ(answer["source"], answer["device"]);
    EXPECT_EQ(answer["local"], lab::HOST_ADDRESS);
    EXPECT_EQ(answer["count"], answer["device"] == "198.18.0.11" ? 2 : 1) << answer.dump();
  }
  // Together with the row count of 3 above, this shows that no device is listed twice.
  EXPECT_EQ(devices, (std::set<std::string>{"198.18.0.10", "198.18.0.11", "198.18.0.12"}));
}

// Rows are kept per device and per local address: two devices heard on two addresses give four
// rows, each with a count of 1, rather than two rows with a count of 2.
TEST(CtlLabTest, SearchFromEveryLocalAddressHearsEachDeviceOnEach) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  // A second address on the host side: --all searches from both at once.
  const auto added = lab::RunCommand({"ip", "addr", "add", "198.18.0.2/24", "dev", "lab0"});
  ASSERT_EQ(added.exitCode, 0) << added.output;
  const auto result = RunCtl({"search", "--all", "--wait", "500", "--format", "csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("device,source,local,count,conflict\n"));
  for (const char* device : {"198.18.0.10", "198.18.0.11"}) {
    for (const char* local : {"198.18.0.1", "198.18.0.2"}) {
      EXPECT_THAT(result.out, HasSubstr(std::string(device) + "," + device + "," + local + ",1,no\n"));
    }
  }
  // Without --all a machine with two addresses needs to be told which one.
  EXPECT_EQ(RunCtl({"search", "--wait", "100"}).exitCode, 2);
}

// Both faulty devices send two datagrams, and the count must tell them apart: the two halves from
// .11 make one answer, the two whole replies from .12 make two. The cmd=0x1B part limits each
// fault to that command.
TEST(CtlLabTest, SearchReadsAReplySplitOverTwoDatagrams) {
  CtlLab setup(3, {"--fault", "split,dev=198.18.0.11,cmd=0x1B", "--fault", "double,dev=198.18.0.12,cmd=0x1B"});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "500", "--format", "json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::map<std::string, int> counts;
  for (const auto& answer : result.Json()) counts[answer["device"]] = answer["count"];
  EXPECT_EQ(counts, (std::map<std::string, int>{{"198.18.0.10", 1}, {"198.18.0.11", 1}, {"198.18.0.12", 2}}))
      << result.out;
}

// Devices answer the port a request came from: no privilege is needed
// unless a fixed port below 1024 is asked for.
TEST(CtlLabTest, SearchAndShowNeedNoPrivilege) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  // Without this skip, a binary that nobody may not execute would fail the test for a reason
  // unrelated to ports.
  if (!ctltest::NobodyCanRun()) GTEST_SKIP() << "the user nobody cannot run this build's chronelctl";
  const auto nobody = ctltest::AsNobody();
  const auto search = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "300", "--format", "json"}, nobody);
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(search.Json().size(), 2u) << search.out;
  const auto show = RunCtl({"show", "198.18.0.11", "--format", "json"}, nobody);
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_EQ(show.Json()[0]["status"], "ok") << show.out;

  // The same user and device as the show that just succeeded, with only the fixed port added, so
  // the port alone accounts for the failure. Status 3 keeps a failed bind apart from 1, a device
  // that did not answer well, and 2, a refused command line. With no --from given, the message
  // names the wildcard address 0.0.0.0.
  const auto privileged = RunCtl({"--local-port", "23", "show", "198.18.0.11"}, nobody);
  EXPECT_EQ(privileged.exitCode, 3);
  EXPECT_THAT(privileged.err, HasSubstr("cannot bind 0.0.0.0:23: Permission denied"));
  EXPECT_THAT(privileged.err, HasSubstr("CAP_NET_BIND_SERVICE"));
  EXPECT_THAT(privileged.err, HasSubstr("leave --local-port at its default 0"));
  const auto privilegedSearch = RunCtl({"--local-port", "23", "search", "--from", lab::HOST_ADDRESS, "--format", "json"}, nobody);
  EXPECT_EQ(privilegedSearch.exitCode, 3);
  // Even when the bind fails, JSON output is an empty array, so a script reading standard output
  // can still parse it.
  EXPECT_EQ(privilegedSearch.Json(), nlohmann::json::array()) << privilegedSearch.out;
}

TEST(CtlLabTest, SearchDetailsListsEveryOneOfTwoThousandDevicesWithItsSettings) {
  constexpr int COUNT = 2000;
  CtlLab setup(COUNT, {});
  REQUIRE_CTL_LAB(setup);
  std::string error;
  ASSERT_TRUE(ctltest::PinDeviceNeighbours(setup.lab, &error)) << error;
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "3000", "--details", "--format", "json"});
  // The message is cut to 2000 characters because a failure across this many devices could print a
  // great deal. Starting at position 0, substr also accepts a shorter text.
  ASSERT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
  const auto answers = result.Json();
  ASSERT_EQ(answers.size(), std::size_t{COUNT});
  std::set<std::string> seen;
  for (const auto& answer : answers) {
    const std::string device = answer["device"];
    seen.insert(device);
    // A fatal check, so one bad row stops the test instead of producing follow-up failures for up
    // to 2000 rows.
    ASSERT_EQ(answer["status"], "ok") << answer.dump();
    EXPECT_EQ(answer["ip"], device);
    EXPECT_EQ(answer["mask"], "255.255.255.0");
    EXPECT_EQ(answer["mode"], "static");
    EXPECT_EQ(answer["count"], 1);
  }
  // Exactly 2000 rows and 2000 distinct expected addresses among them leave no room for a missing,
  // repeated or foreign device.
  for (int i = 0; i < COUNT; ++i) EXPECT_TRUE(seen.contains(lab::DeviceAddress(i))) << lab::DeviceAddress(i);
}

// The delay is chosen against the timeout. A mask query to .12 goes out at 0 ms, times out at 200
// ms and is sent again; the first reply arrives at about 300 ms, during the second wait. The delay
// must stay above one timeout, or nothing is repeated, and below the 600 ms that three tries last,
// or the device counts as silent.
TEST(CtlLabTest, ShowReportsTheSilentDeviceAndWaitsOutTheLateOne) {
  CtlLab setup(3, {"--fault", "none,dev=198.18.0.11", "--fault", "delay=300,dev=198.18.0.12,cmd=0x12"});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"show", "198.18.0.10", "198.18.0.11", "198.18.0.12", "--timeout", "200", "--retries", "2",
                              "--format", "json"});
  // One silent device among three is enough for status 1, yet the other two are still reported in
  // full, in the order of the arguments.
  EXPECT_EQ(result.exitCode, 1);
  const auto rows = result.Json();
  ASSERT_EQ(rows.size(), 3u) << result.out;
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[0]["mac"], "02:00:C6:12:00:0A");
  EXPECT_EQ(rows[0]["gateway"], "198.18.0.1");
  EXPECT_EQ(rows[1]["status"], "no answer");
  EXPECT_EQ(rows[1]["error"], "no answer to query mode after 3 tries");
  EXPECT_THAT(result.err, HasSubstr("198.18.0.11: no answer to query mode after 3 tries"));
  EXPECT_EQ(rows[2]["status"], "ok") << rows[2].dump();
  EXPECT_EQ(rows[2]["mask"], "255.255.255.0");
  const auto log = setup.lab.SimulatorLog();
  EXPECT_EQ(Received(log, "198.18.0.11", "24 10 "), 3);  // the first send and two retries
  // A lower bound, since the number of repeats depends on timing; two is the least that a 300 ms
  // delay and a 200 ms timeout allow.
  EXPECT_GE(Received(log, "198.18.0.12", "24 12 "), 2);   // the late mask reply was asked again
  // The chain went on after it, and show asked once more to hear every MAC there.
  EXPECT_EQ(Received(log, "198.18.0.12", "24 14 "), 2);
}

TEST(CtlLabTest, SetWithVerifyReportsEachFieldAndEachKindOfAcknowledgement) {
  CtlLab setup(3, {"--fault", "fail,dev=198.18.0.11,cmd=0x02", "--fault", "restart,dev=198.18.0.12"});
  REQUIRE_CTL_LAB(setup);
  // The options are given as ip, mask, gateway, dhcp, while the rows are expected as mode, mask,
  // gateway, ip. The order of sending therefore does not follow the order on the command line.
  const std::vector<std::string> fields{"--ip", "198.18.0.50", "--mask", "255.255.0.0", "--gateway", "198.18.0.254",
                                        "--dhcp", "--verify", "--format", "json"};
  struct Case {
    const char* device;
    int exitCode;
    // per field, in the order sent: mode, mask, gateway, ip
    std::vector<std::pair<const char*, const char*>> acknowledgementAndVerified;
  };
  // The cases use one device each, so no case starts from settings another has written. A failed
  // mask on .11 is not verified and gives status 1, but gateway and ip are still sent after it. On
  // .12 the values wait for a restart, which counts as pending and not as a failure, so the status
  // stays 0.
  const Case cases[] = {
      {"198.18.0.10", 0, {{"success", "holds"}, {"success", "holds"}, {"success", "holds"}, {"success", "holds"}}},
      {"198.18.0.11", 1, {{"success", "holds"}, {"failure", ""}, {"success", "holds"}, {"success", "holds"}}},
      {"198.18.0.12", 0,
       {{"takes effect after restart", "pending"}, {"takes effect after restart", "pending"},
        {"takes effect after restart", "pending"}, {"takes effect after restart", "pending"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"set", c.device};
    arguments.insert(arguments.end(), fields.begin(), fields.end());
    const auto result = RunCtl(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.device << result.err;
    const auto rows = result.Json();
    // Must be fatal: the loop below indexes rows 0 to 3.
    ASSERT_EQ(rows.size(), 4u) << c.device << result.out;
    const char* order[] = {"mode", "mask", "gateway", "ip"};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rows[i]["field"], order[i]);
      EXPECT_EQ(rows[i]["acknowledgement"], c.acknowledgementAndVerified[i].first) << c.device << " " << order[i];
      // A field that was not verified comes as JSON null, and get<std::string>() throws on null.
      // It is mapped to the empty string that the table above uses for this case.
      const std::string verified = rows[i]["verified"].is_null() ? "" : rows[i]["verified"].get<std::string>();
      EXPECT_EQ(verified, c.acknowledgementAndVerified[i].second) << c.device << " " << order[i];
    }
  }
  // A value no device can take is named on standard error, and nothing is sent.
  const auto refused = RunCtl({"set", "198.18.0.10", "--mask", "255.255.255.253"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("the mask 255.255.255.253 is not contiguous"));
  EXPECT_EQ(Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 02 FF FF FF FD"), 0);
}

TEST(CtlLabTest, ResetNeedsYesAndThenReturnsTheFactorySettings) {
  CtlLab setup(2, {"--fault", "fail,dev=198.18.0.11,cmd=0x55"});
  REQUIRE_CTL_LAB(setup);
  // Moves the gateway away from its factory value 198.18.0.1. Without this step the check after
  // the reset would pass even if the reset did nothing.
  ASSERT_EQ(RunCtl({"set", "198.18.0.10", "--gateway", "198.18.0.254"}).exitCode, 0);

  const auto refused = RunCtl({"reset", "198.18.0.10"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("add --yes"));
  // Has to be read before the confirmed reset below, which puts this very frame in the log.
  EXPECT_EQ(Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 55"), 0);

  const auto reset = RunCtl({"reset", "198.18.0.10", "--yes", "--format", "csv"});
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  // Compared as a whole: a success leaves the error column empty, so the row ends in a comma.
  EXPECT_EQ(reset.out, "device,acknowledgement,error\n198.18.0.10,success,\n");
  EXPECT_EQ(RunCtl({"show", "198.18.0.10", "--format", "json"}).Json()[0]["gateway"], "198.18.0.1");

  // Here the device itself refuses, which gives status 1 and a row with the reason; the missing
  // --yes above was refused before anything was sent and gave 2.
  const auto refusing = RunCtl({"reset", "198.18.0.11", "--yes", "--format", "json"});
  EXPECT_EQ(refusing.exitCode, 1);
  EXPECT_EQ(refusing.Json()[0]["error"], "reset: failure") << refusing.out;
}

TEST(CtlLabTest, TraceShowsEveryFrameWithItsPeerOnStandardError) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"--trace", "show", "198.18.0.10", "--format", "csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, testing::Not(HasSubstr("->")));  // machine output stays clean
  // The time has six decimals and ends in Z, then come the direction, the peer with its port and
  // the frame in hex. In this frame the command byte 10 appears again after 2A as the characters
  // 31 30; in the 16 query below they are 31 36.
  EXPECT_THAT(result.err, testing::ContainsRegex("[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6}Z -> 198\\.18\\.0\\.10:23  24 10 2A 31 30 0D 0A"));
  // The six bytes after 24 14 are the device's MAC, 02:00:C6:12:00:0A, so replies are traced with
  // their contents as well as requests.
  EXPECT_THAT(result.err, HasSubstr("<- 198.18.0.10:23  24 14 02 00 C6 12 00 0A 2A"));
  EXPECT_THAT(result.err, HasSubstr("-> 198.18.0.10:23  24 16 2A 31 36 0D 0A"));
}

TEST(CtlLabTest, DoctorOnTheLabHostFindsWhatASearchNeeds) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const auto result = RunCtl({"doctor", "--format", "json"});
  std::map<std::string, std::pair<std::string, std::string>> checks;
  for (const auto& check : result.Json()) checks[check["check"]] = {check["status"], check["detail"]};
  // The map is keyed by name, so a size of 7 means seven different checks; two with the same name
  // would collapse into one entry.
  ASSERT_EQ(checks.size(), 7u) << result.out << result.err;
  // Asks only that nothing is a problem, since some results depend on the machine running the
  // test. The three checks named below must be exactly ok.
  for (const auto& [name, check] : checks) EXPECT_NE(check.first, "problem") << name << ": " << check.second;
  EXPECT_EQ(checks["ipv4 address"].first, "ok");
  EXPECT_THAT(checks["ipv4 address"].second, HasSubstr("lab0 198.18.0.1"));
  EXPECT_EQ(checks["local port"].first, "ok");
  EXPECT_THAT(checks["local port"].second, HasSubstr("the system picks a free port"));
  EXPECT_EQ(checks["loopback self-test"].first, "ok") << checks["loopback self-test"].second;
  EXPECT_EQ(result.exitCode, 0) << result.out;
}

TEST(CtlLabTest, FromTakesAnInterfaceAndRefusesAnAddressThisMachineLacks) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const auto search = RunCtl({"search", "--from", "lab0", "--wait", "600", "--repeat", "2", "--format", "json"});
  EXPECT_EQ(search.exitCode, 0) << search.err;
  // Fatal because the next line reads the first row. One device gives one row even with --repeat
  // 2.
  ASSERT_EQ(search.Json().size(), 1u) << search.out;
  EXPECT_EQ(search.Json()[0]["local"], lab::HOST_ADDRESS);
  EXPECT_THAT(search.err, HasSubstr("--from lab0 stands for 198.18.0.1"));
  const auto show = RunCtl({"show", "198.18.0.10", "--from", "lab0", "--format", "json"});
  EXPECT_EQ(show.exitCode, 0) << show.err;
  EXPECT_THAT(show.err, HasSubstr("--from lab0 stands for 198.18.0.1"));

  // Nothing is sent from an address this machine does not have: it is refused as a typo is.
  const int queriesBefore = Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 10 ");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"show", "198.18.0.10", "--from", "198.18.0.99"},
        std::vector<std::string>{"search", "--from", "198.18.0.99", "--wait", "100"},
        std::vector<std::string>{"show", "198.18.0.10", "--from", "lab9"}}) {
    const auto refused = RunCtl(command);
    EXPECT_EQ(refused.exitCode, 2) << command[3] << refused.err;
    // Index 3 is the value of --from in the two show commands but "--wait" in the search. Only
    // "lab9" is singled out, so the search rightly falls to the message about the address; a
    // command added here needs at least four words.
    EXPECT_THAT(refused.err, HasSubstr(command[3] == "lab9" ? "is neither an address nor an interface"
                                                            : "198.18.0.99 is no address of this machine"));
    EXPECT_THAT(refused.err, HasSubstr("lab0 198.18.0.1"));  // what there is to choose from
  }
  // Compared with the earlier count and not with zero, because the successful show above has
  // already sent this query.
  EXPECT_EQ(Received(setup.lab.SimulatorLog(), "198.18.0.10", "24 10 "), queriesBefore);

  // An interface with two addresses: a search goes out from both, a single
  // exchange from the first, and either says so.
  ASSERT_EQ(lab::RunCommand({"ip", "addr", "add", "198.18.0.2/24", "dev", "lab0"}).exitCode, 0);
  // The same device is heard once on each of the two local addresses, hence two rows. The second
  // address is added this late because the checks above expect lab0 to stand for a single one.
  const auto both = RunCtl({"search", "--from", "lab0", "--wait", "600", "--repeat", "2", "--format", "json"});
  EXPECT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(both.Json().size(), 2u) << both.out;
  EXPECT_THAT(both.err, HasSubstr("--from lab0 stands for its 2 addresses: 198.18.0.1, 198.18.0.2"));
  const auto first = RunCtl({"show", "198.18.0.10", "--from", "lab0", "--format", "json"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("--from lab0 stands for 198.18.0.1, the first of its 2 addresses"));
}

// The table for a person: the MAC of each device, and the source only when
// it is not the address the device gives.
TEST(CtlLabTest, TheSearchTableShowsEachMacAndASourceOnlyWhereItDiffers) {
  CtlLab setup(2, {});
  REQUIRE_CTL_LAB(setup);
  const auto plain = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "600", "--repeat", "2"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_THAT(plain.out, testing::StartsWith("DEVICE       MAC  "));
  EXPECT_THAT(plain.out, testing::Not(HasSubstr("SOURCE")));
  EXPECT_THAT(plain.out, testing::ContainsRegex("198\\.18\\.0\\.11 +02:00:C6:12:00:0B "));
  const auto details = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "600", "--repeat", "2", "--details"});
  EXPECT_EQ(details.exitCode, 0) << details.err;
  EXPECT_THAT(details.out, testing::Not(HasSubstr("SOURCE")));
  EXPECT_THAT(details.out, testing::ContainsRegex("198\\.18\\.0\\.10 +02:00:C6:12:00:0A +ok +static"));
  // Machine formats keep every column.
  EXPECT_THAT(RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "600", "--repeat", "2", "--format", "csv"}).out,
              testing::StartsWith("device,source,local,count,conflict\n"));
}

TEST(CtlLabTest, TheSearchTableShowsTheSourceWhereADeviceAnswersFromAnotherAddress) {
  lab::LabNetwork lab(3);
  ctltest::ClaimingDevices devices(lab, {{0xC612000Au, 0xC612000Au, {2, 0, 0xC6, 0x12, 0, 0xA}},
                                         {0xC612000Bu, 0xC612000Au, {2, 0, 0xC6, 0x12, 0, 0xB}}});
  CHRONEL_REQUIRE_LAB(lab);
  ASSERT_TRUE(devices.Ready()) << devices.Error();
  std::string error;
  // Declared after the lab and the devices, so it is destroyed first and the thread leaves the
  // host side before either of them is torn down.
  const auto inHost = lab.EnterHost(&error);
  ASSERT_TRUE(inHost.Entered()) << error;
  const auto result = RunCtl({"search", "--from", lab::HOST_ADDRESS, "--wait", "600", "--repeat", "2"});
  EXPECT_EQ(result.exitCode, 1) << result.err;  // the two claim one address
  EXPECT_THAT(result.out, testing::StartsWith("DEVICE       SOURCE       MAC  "));
  EXPECT_THAT(result.out, testing::ContainsRegex("198\\.18\\.0\\.10 +198\\.18\\.0\\.11 +02:00:C6:12:00:0B "));
}

// chronelctl with its standard error on a terminal, as a person runs it.
class OnATerminal {
 public:
  // Starts the program at once. A failed start is kept as pid -1, so callers must check Started()
  // before they signal or wait: to kill and waitpid, -1 does not mean one process but a whole
  // group of them.
  explicit OnATerminal(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{ctltest::ProgramPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    // These pointers lead into the strings of argv, so argv must not change from here until the
    // spawn. The null pointer added after the loop marks the end of the list for posix_spawn.
    for (std::string& argument : argv) raw.push_back(argument.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is discarded, so what is read from the terminal is standard error alone.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // O_NOCTTY keeps this open from making the pseudo-terminal the child's controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal_.SlavePath().c_str(), O_RDWR | O_NOCTTY, 0);
    // posix_spawn returns an error number rather than -1, so anything but 0 is a failure. It does
    // not search PATH, so the first argument has to be a path. Passing environ gives the child the
    // test's environment.
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Covers a test that leaves early through a failed ASSERT. SIGKILL cannot be caught, so the Wait
  // that follows is not held up by a running sweep, and the child is reaped before the terminal
  // member is destroyed.
  ~OnATerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool Started() const { return pid_ > 0; }
  // What it wrote to the terminal, once `text` is among it or the time is up.
  const std::string& ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Searches everything gathered so far and not just the latest piece, so a text split over two
    // reads is found. When the time runs out it returns what there is, and the caller has to check
    // the content.
    while (shown_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      shown_ += terminal_.Receive(4096, std::chrono::milliseconds(100));
    }
    return shown_;
  }
  // Returns the raw wait status, to be read with WIFEXITED, WIFSIGNALED and their companions. Call
  // it once per child.
  int Wait() {
    int status = 0;
    // A signal to the test process can interrupt waitpid; that is no end of the child, so the wait
    // is repeated.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Keeps the destructor from signalling a process that is already reaped, whose number the
    // system may reuse.
    pid_ = -1;
    // Output written just before the exit can still sit in the terminal, so it is collected after
    // the child has ended. Shown() has the last lines only once this has run.
    shown_ += terminal_.Receive(65536, std::chrono::milliseconds(200));
    return status;
  }
  // Valid only between a successful start and Wait(), which sets the pid back to -1.
  void Signal(int signal) const { kill(pid_, signal); }
  const std::string& Shown() const { return shown_; }

 private:
  posix::testing::PtyPair terminal_;
  pid_t pid_ = -1;
  std::string shown_;
};

TEST(CtlLabTest, ASweepOnATerminalShowsItsProgressEndsWithASummaryAndClearsItsLineOnInterrupt) {
  CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  {
    // The low rate keeps the sweep in its first round long enough to be read and interrupted. A
    // /24 has 256 addresses; without the network address, the broadcast address and this machine's
    // own, 253 remain.
    OnATerminal slow({"search", "--from", lab::HOST_ADDRESS, "--sweep", "198.18.0.0/24", "--rate", "20"});
    ASSERT_TRUE(slow.Started());
    // Addresses done of the range's 253 (this machine's own is not asked), devices heard, time left.
    const std::string progress = slow.ReadUntil("s left", std::chrono::seconds(5));
    // Either 0 or 1 device is accepted, as the text may be read before or after the lab's single
    // device has answered.
    EXPECT_THAT(progress, testing::ContainsRegex("searching: round 1 of 3, [0-9]+ of 253 addresses, [01] devices?, "
                                                 "about [0-9]+ s left"));
    slow.Signal(SIGINT);
    const int status = slow.Wait();
    // The program must die of the signal itself, not exit with a number of its own, and still
    // clear its line first, as the checks below require.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;  // as an interrupted program ends
    const std::string& shown = slow.Shown();
    // Carriage return followed by the escape sequence that erases to the end of the line. Its last
    // occurrence must come after the last "left", the word that ends a progress line; a progress
    // line drawn after the wipe would reverse that order.
    const std::size_t wiped = shown.rfind("\r\x1B[K");
    ASSERT_NE(wiped, std::string::npos) << shown;
    EXPECT_GT(wiped, shown.rfind("left")) << "the progress line is left on the terminal";
  }
  OnATerminal quick({"search", "--from", lab::HOST_ADDRESS, "--sweep", "198.18.0.0/28", "--wait", "1000"});
  ASSERT_TRUE(quick.Started());
  const int status = quick.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << quick.Shown();
  // The summary must follow a wipe directly and be the last thing shown. The optional \r is there
  // because a terminal usually turns a newline into a carriage return and a newline.
  EXPECT_THAT(quick.Shown(), testing::ContainsRegex("\r\x1B\\[K1 device in [0-9]+\\.[0-9] s\r?\n$"));
}

}  // namespace
