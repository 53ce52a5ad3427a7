// SPDX-License-Identifier: MIT
// The Wireshark dissector on real traffic: for each behaviour, chronelctl
// talks to the simulator in the lab while tcpdump captures on the host
// side, and tshark with wireshark/chronel.lua must read the capture back
// field by field. The captures stay in the build folder
// (wireshark/captures/NAME.pcap) for a look in Wireshark.
#include <gtest/gtest.h>

#include <filesystem>

#include "ctl/testing/CtlLab.h"
#include "ctl/testing/CtlRunner.h"
#include "wireshark/tests/Capture.h"

namespace {

struct Case {
  const char* name;
  int devices;
  std::vector<std::string> faults;  // simulator arguments
  std::vector<std::string> ctl;     // what chronelctl does
  const char* filter;               // which datagrams to read back
  std::vector<std::string> fields;
  const char* expected;             // one line per datagram
  bool anyOrder = false;            // devices answer in no set order
  std::vector<int> lost = {};       // frames taken out of the capture before it is read
};

// The gateway's last two bytes are CR LF: the frame ends where its code's length says, not there.
const std::vector<std::string> SET_ALL{"set", "198.18.0.10", "--static", "--mask", "255.255.0.0",
                                       "--gateway", "198.18.13.10", "--ip", "198.18.0.50"};
const std::vector<std::string> SET_FIELDS{"chronel.direction", "chronel.code", "chronel.mode", "chronel.mask",
                                          "chronel.gateway", "chronel.ip", "chronel.status", "chronel.ack"};

// Before a change or a reset by address, chronelctl listens for every MAC
// there, so that it never changes two devices that share the address.
#define HEAR_THE_MAC \
  "command 0x14\n"  \
  "reply 0x14\n"

const Case CASES[] = {
    {"search_three_devices", 3, {}, {"search", "--from", "198.18.0.1", "--wait", "500", "--expect", "3", "--format", "csv"}, "chronel",
     {"chronel.direction", "chronel.code", "chronel.device", "ip.dst"},
     "command 0x1b 255.255.255.255\n"
     "reply 0x1b 198.18.0.10 198.18.0.1\n"
     "reply 0x1b 198.18.0.11 198.18.0.1\n"
     "reply 0x1b 198.18.0.12 198.18.0.1\n",
     true},
    {"query_chain", 1, {}, {"show", "198.18.0.10"}, "chronel",
     {"chronel.direction", "chronel.code", "chronel.mode", "chronel.ip", "chronel.mask", "chronel.gateway",
      "chronel.mac"},
     "command 0x10\n"
     "reply 0x10 0\n"
     "command 0x11\n"
     "reply 0x11 198.18.0.10\n"
     "command 0x12\n"
     "reply 0x12 255.255.255.0\n"
     "command 0x13\n"
     "reply 0x13 198.18.0.1\n"
     "command 0x14\n"
     "reply 0x14 02:00:c6:12:00:0a\n"
     "command 0x16\n"
     "reply 0x16\n"
     // show then listens for every MAC at the address (two devices there are
     // named); it does not wait for the final query's reply, so the two
     // exchanges may interleave and the lines are compared in any order
     "command 0x14\n"
     "reply 0x14 02:00:c6:12:00:0a\n",
     true},
    {"set_success", 1, {}, SET_ALL, "chronel", SET_FIELDS,
     HEAR_THE_MAC
     "command 0x00 0\n"
     "reply 0x00 0 success\n"
     "command 0x02 255.255.0.0\n"
     "reply 0x02 0 success\n"
     "command 0x03 198.18.13.10\n"
     "reply 0x03 0 success\n"
     "command 0x01 198.18.0.50\n"
     "reply 0x01 0 success\n"},
    {"set_failure", 1, {"--fault", "fail"}, SET_ALL, "chronel", SET_FIELDS,
     HEAR_THE_MAC
     "command 0x00 0\n"
     "reply 0x00 1 failure\n"
     "command 0x02 255.255.0.0\n"
     "reply 0x02 1 failure\n"
     "command 0x03 198.18.13.10\n"
     "reply 0x03 1 failure\n"
     "command 0x01 198.18.0.50\n"
     "reply 0x01 1 failure\n"},
    // Between two changes acknowledged with the shared restart-required code,
    // chronelctl asks the mode: a copy of the first acknowledgement can then
    // never be taken for the second.
    {"set_restart_required", 1, {"--fault", "restart"}, SET_ALL, "chronel", SET_FIELDS,
     HEAR_THE_MAC
     "command 0x00 0\n"
     "reply 0x04 0 takes effect after restart\n"
     "command 0x10\n"
     "reply 0x10 0\n"
     "command 0x02 255.255.0.0\n"
     "reply 0x04 0 takes effect after restart\n"
     "command 0x10\n"
     "reply 0x10 0\n"
     "command 0x03 198.18.13.10\n"
     "reply 0x04 0 takes effect after restart\n"
     "command 0x10\n"
     "reply 0x10 0\n"
     "command 0x01 198.18.0.50\n"
     "reply 0x04 0 takes effect after restart\n"},
    {"factory_reset", 1, {}, {"reset", "198.18.0.10", "--yes"}, "chronel",
     {"chronel.direction", "chronel.code", "chronel.reset_payload_good", "chronel.status", "chronel.ack"},
     HEAR_THE_MAC
     "command 0x55 1\n"
     "reply 0x55 0 success\n"},
    // The mask reply cut in two datagrams: the first holds an unfinished
    // frame, the second completes it and points back.
    {"split_reply", 1, {"--fault", "split,cmd=0x12"}, {"show", "198.18.0.10"}, "(chronel.code == 0x12 && chronel.direction == \"reply\") || chronel.unfinished",
     {"frame.number", "chronel.frames", "chronel.code", "chronel.mask", "chronel.continued_in", "chronel.split_from",
      "chronel.split_datagrams"},
     "6 0 7\n"
     "7 1 0x12 255.255.255.0 6 2\n"},
    // The split reply's second part lost on the way (taken out of the
    // capture): the next reply, whole in its datagram, is read as itself and
    // not as the end of the unfinished frame, which is marked as never ended.
    {"split_reply_rest_lost", 1, {"--fault", "split,cmd=0x12"}, {"show", "198.18.0.10"},
     "chronel.unfinished || (chronel.code == 0x13 && chronel.direction == \"reply\")",
     {"frame.number", "chronel.frames", "chronel.code", "chronel.gateway", "chronel.checksum_good",
      "chronel.split_from", "_ws.expert.message"},
     "6 0 The rest of the frame never came: frame 8 begins a frame of its own\n"
     "8 1 0x13 198.18.0.1 1\n",
     false, {7}},
    {"several_frames_in_one_datagram", 1, {"--fault", "double"}, {"search", "--from", "198.18.0.1", "--wait", "300"},
     "chronel", {"chronel.frames", "chronel.direction", "chronel.code", "chronel.device"},
     "1 command 0x1b\n"
     "2 reply,reply 0x1b,0x1b 198.18.0.10,198.18.0.10\n"
     // An address heard twice is asked for its MAC, to tell one device from two.
     "1 command 0x14\n"
     "2 reply,reply 0x14,0x14\n"},
    {"bad_checksum", 1, {"--fault", "checksum,cmd=0x11"}, {"show", "198.18.0.10", "--retries", "0"},
     "chronel.checksum_good == 0",
     {"chronel.code", "chronel.ip", "chronel.checksum", "chronel.checksum_calculated", "_ws.expert.message"},
     "0x11 198.18.0.10 0x30 0xcf Checksum digits 30; the frame's is CF\n"},
};

class DissectorLabTest : public testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

TEST_P(DissectorLabTest, ReadsTheCapturedFrames) {
  const Case& c = GetParam();
  ctltest::CtlLab setup(c.devices, c.faults);
  REQUIRE_CTL_LAB(setup);
  const std::filesystem::path folder = CAPTURE_FOLDER;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (std::string(c.name) + ".pcap")).string();

  wiresharktest::Capture capture;
  std::string error;
  ASSERT_TRUE(capture.Start(path, &error)) << error;
  const auto result = ctltest::RunCtl(c.ctl);
  ASSERT_TRUE(capture.Stop(&error)) << error;
  if (!c.lost.empty()) {
    ASSERT_TRUE(wiresharktest::RemoveFrames(path, c.lost, &error)) << error;
  }

  const std::string fields = wiresharktest::DissectedFields(path, c.filter, c.fields);
  EXPECT_EQ(wiresharktest::Normalised(fields, c.anyOrder), wiresharktest::Normalised(c.expected, c.anyOrder))
      << "chronelctl: " << result.out << result.err << "capture: " << path;
}

// Port 23 carries other things too: a datagram to or from it that does not
// begin with '$' stays plain UDP.
TEST(DissectorLabTest, LeavesOtherDatagramsOnPort23Alone) {
  ctltest::CtlLab setup(1, {});
  REQUIRE_CTL_LAB(setup);
  const std::filesystem::path folder = CAPTURE_FOLDER;
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "other_datagrams.pcap").string();

  wiresharktest::Capture capture;
  std::string error;
  ASSERT_TRUE(capture.Start(path, &error)) << error;
  const std::vector<std::uint8_t> text{'l', 'o', 'g', 'i', 'n', '$', '\r', '\n'};
  EXPECT_TRUE(wiresharktest::SendDatagram(4000, "198.18.0.10", 23, text));
  EXPECT_TRUE(wiresharktest::SendDatagram(23, "198.18.0.10", 4000, text));
  ASSERT_TRUE(capture.Stop(&error)) << error;

  EXPECT_EQ(wiresharktest::Normalised(wiresharktest::DissectedFields(path, "udp", {"udp.srcport", "udp.dstport", "chronel.frames"}),
                       false),
            "4000 23\n23 4000\n");
}

INSTANTIATE_TEST_SUITE_P(Behaviours, DissectorLabTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
