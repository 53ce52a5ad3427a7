// SPDX-License-Identifier: MIT
// The dissector on captures written by the test itself (no lab, no root):
// flows that no program of ours sends, and traffic on another port.
#include <gtest/gtest.h>

#include <filesystem>

#include "protocol/Frame.h"
#include "wireshark/tests/Capture.h"
#include "wireshark/tests/CaptureFile.h"

namespace {

using wiresharktest::Datagram;

constexpr const char* TOOL = "198.18.0.1:4000";
constexpr const char* DEVICE = "198.18.0.10:23";

std::string CapturePath(const std::string& name) {
  const std::filesystem::path folder = CAPTURE_FOLDER;
  std::filesystem::create_directories(folder);
  return (folder / (name + ".pcap")).string();
}

// A sender that begins a frame and never ends it: thousands of datagrams
// without CR LF. The unfinished bytes are kept only up to the longest run
// a device reads (512 bytes): there the frame is abandoned, in the datagram
// that takes it past, and in every datagram that held part of it; what
// follows without a '$' is plain UDP, and the next frame reads as itself.
TEST(DissectorCaptureTest, AFrameThatNeverEndsIsAbandonedAfter512Bytes) {
  const std::string path = CapturePath("never_ending_frame");
  std::vector<Datagram> datagrams;
  std::vector<std::uint8_t> first{'$', protocol::CMD_QUERY_IP};
  first.resize(100, 'A');
  datagrams.push_back({TOOL, DEVICE, first});
  for (int i = 0; i < 3000; ++i) datagrams.push_back({TOOL, DEVICE, std::vector<std::uint8_t>(100, 'A')});
  datagrams.push_back({TOOL, DEVICE, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP_MODE)});
  std::string error;
  ASSERT_TRUE(wiresharktest::WriteCapture(path, datagrams, &error)) << error;

  // 100 bytes a datagram: datagrams 1 to 5 hold 500 unfinished bytes, the
  // sixth takes the run past 512.
  std::string expected;
  for (int n = 1; n <= 5; ++n) {
    expected += std::to_string(n) + " 0 The rest of the frame never came: frame 6 runs it past 512 bytes\n";
  }
  expected += "6 0 No end within 512 bytes: the frame is abandoned\n";
  expected += "3002 1 0x10\n";
  const std::string fields =
      wiresharktest::DissectedFields(path, "chronel", {"frame.number", "chronel.frames", "chronel.code", "_ws.expert.message"});
  EXPECT_EQ(wiresharktest::Normalised(fields, false), expected) << "capture: " << path;
}

// The final query and its reply are the same bytes; the reply is the frame
// that answers the other side's unanswered query, even when the client asks
// something else before it comes (show asks for every MAC without waiting).
TEST(DissectorCaptureTest, AReplyIsToldFromACommandOfTheSameBytesAcrossOtherExchanges) {
  const std::string path = CapturePath("interleaved_final_query");
  const std::uint8_t mac[] = {0x02, 0x00, 0xc6, 0x12, 0x00, 0x0a};
  std::string error;
  ASSERT_TRUE(wiresharktest::WriteCapture(path,
                                          {{TOOL, DEVICE, protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL)},
                                           {TOOL, DEVICE, protocol::BuildCommandFrame(protocol::CMD_QUERY_MAC)},
                                           {DEVICE, TOOL, protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL)},
                                           {DEVICE, TOOL, protocol::BuildCommandFrame(protocol::CMD_QUERY_MAC, mac, 6)},
                                           {TOOL, DEVICE, protocol::BuildCommandFrame(protocol::CMD_QUERY_FINAL)}},
                                          &error))
      << error;
  const std::string fields = wiresharktest::DissectedFields(path, "chronel", {"chronel.direction", "chronel.code"});
  EXPECT_EQ(wiresharktest::Normalised(fields, false),
            "command 0x16\ncommand 0x14\nreply 0x16\nreply 0x14\ncommand 0x16\n")
      << "capture: " << path;
}

// Traffic of chronelctl --port 2323 is decoded when the port preference
// names it, or by Decode As; without either it stays plain UDP, and on the
// preferred port a datagram that is not ours stays plain UDP too.
TEST(DissectorCaptureTest, DecodesAnotherPortByPreferenceOrDecodeAs) {
  const std::string path = CapturePath("port_2323");
  const char* tool = "198.18.0.1:40000";
  const char* device = "198.18.0.10:2323";
  const std::uint8_t address[] = {198, 18, 0, 10};  // a reply is laid out as a command is
  std::string error;
  ASSERT_TRUE(wiresharktest::WriteCapture(path,
                                          {{tool, device, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP)},
                                           {device, tool, protocol::BuildCommandFrame(protocol::CMD_QUERY_IP, address, 4)},
                                           {tool, device, {'h', 'e', 'l', 'l', 'o'}}},
                                          &error))
      << error;
  const struct {
    std::vector<std::string> options;
    const char* expected;
  } cases[] = {
      {{}, "2323\n40000\n2323\n"},
      {{"-o", "chronel.port:2323"}, "2323 command 0x11\n40000 reply 0x11 198.18.0.10\n2323\n"},
      {{"-d", "udp.port==2323,chronel"}, "2323 command 0x11\n40000 reply 0x11 198.18.0.10\n2323\n"},
  };
  for (const auto& c : cases) {
    const std::string fields = wiresharktest::DissectedFields(
        path, "udp", {"udp.dstport", "chronel.direction", "chronel.code", "chronel.ip"}, c.options);
    EXPECT_EQ(wiresharktest::Normalised(fields, false), c.expected) << (c.options.empty() ? "" : c.options[1]);
  }
}

}  // namespace
