// SPDX-License-Identifier: MIT
// Writes the seeds of fuzz_device (its layout: DeviceFuzzer.cpp): every
// command the tool sends, frames the simulator must refuse, fault rules and
// command lines, each followed by a zero byte and the received bytes.

#include <cstddef>
#include <filesystem>
#include <string>

#include "protocol/Codes.h"
#include "protocol/fuzz/SeedKit.h"

namespace {

using fuzzing::Frame;
using fuzzing::Write;
using fuzzing::operator+;
using protocol::Bytes;

// Builds the fuzzer's starting inputs as byte strings, each a text part, a zero byte and raw
// frames, and writes each under its own name. The valid commands are gathered first into one run
// of bytes, because the fault rule and command line seeds append it so that their rules have
// traffic to act on.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteDeviceSeeds(const std::filesystem::path& folder) {
  Bytes everyCommand;
  for (const auto& [name, frame] : fuzzing::KnownFrames()) {
    // rfind with position 0 can match only at the start, so this is a prefix test; frames with
    // other names are skipped.
    if (name.rfind("command-", 0) == 0) {
      // The leading zero ends an empty text part, so all that follows is read as received bytes.
      Write(folder, name, Bytes{0} + frame);
      everyCommand = everyCommand + frame;
    }
  }
  Bytes badChecksum = Frame(protocol::CMD_QUERY_IP);
  // A frame ends in two check digits, CR and LF, so size - 3 is the low digit. For code 0x11 the
  // digits "11" become "10".
  badChecksum[badChecksum.size() - 3] ^= 1;
  // The last address byte is picked so that the checksum has a letter: 0x01 ^ 0x0A ^ 0xAB is 0xA0.
  // The loop turns its digits "A0" into "a0"; decimal digits sort below 'A' and stay as they are.
  Bytes lowerCase = Frame(protocol::CMD_SET_IP, {10, 0, 0, 0xAB});
  for (std::size_t i = lowerCase.size() - 4; i < lowerCase.size() - 2; ++i) {
    if (lowerCase[i] >= 'A') lowerCase[i] = static_cast<std::uint8_t>(lowerCase[i] + 32);
  }
  Write(folder, "bad-checksum", Bytes{0} + badChecksum);
  Write(folder, "lower-case-digits", Bytes{0} + lowerCase);
  Write(folder, "address-holding-crlf", Bytes{0} + Frame(protocol::CMD_SET_IP, {13, 10, 13, 10}));
  Write(folder, "settings-refused",
        Bytes{0} + Frame(protocol::CMD_SET_IP, {0, 0, 0, 0}) + Frame(protocol::CMD_SET_IP, {224, 0, 0, 1}) +
            Frame(protocol::CMD_SET_MASK, {255, 0, 255, 0}) + Frame(protocol::CMD_SET_IP_MODE, {2}) +
            Frame(protocol::CMD_FACTORY_RESET, Bytes(23, 0)));

  // The last entry holds three rules, one per line, so they apply together. File names count from
  // fault-0 in list order, so a new entry is best added at the end.
  const char* faults[] = {"none", "delay=800", "checksum", "split", "double", "oversize", "oversize=1000",
                          "fail", "status=7", "split,cmd=0x10", "delay=5,dev=198.18.0.10,cmd=17",
                          "double\noversize=513\nsplit"};
  int index = 0;
  for (const char* rule : faults) Write(folder, "fault-" + std::to_string(index++), Text(rule) + Bytes{0} + everyCommand);
  const char* commandLines[] = {
      "--devices\n198.18.0.10-198.18.0.12\n--fault\ndouble\n--port\n0",
      "--device\nip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E,mask=255.255.0.0,gw=198.18.0.1\n--pty\n--log\n-",
      "--serial\n/dev/pts/4\n--fault\nfail,cmd=0x01\n--fault\nsplit",
      "--bind\n127.0.0.1\n--devices\n198.18.0.10",
  };
  index = 0;
  for (const char* line : commandLines) {
    Write(folder, "options-" + std::to_string(index++), Text(line) + Bytes{0} + everyCommand);
  }
}

}  // namespace

int main(int argc, char** argv) { return fuzzing::SeedMain(argc, argv, WriteDeviceSeeds); }
