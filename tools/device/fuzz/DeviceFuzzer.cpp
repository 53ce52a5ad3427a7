// SPDX-License-Identifier: MIT
// Fuzz target: the device simulator's command side: its command line and
// fault rules, its frame assembler and parser, what each command does to a
// device, and the faults applied to the reply.
//
// Input layout: lines of text up to the first zero byte, then the bytes the
// devices receive on their line. The lines are the simulator's arguments
// (one per line, e.g. "--fault" then "split,cmd=0x10"); when they are not a
// valid command line, each line is read as a fault rule on its own. The
// bytes go through one frame assembler; its frames go to the devices in turn.
//
// Properties checked besides the sanitizers':
//   - an accepted command line has between 1 and MAX_DEVICES devices, each on
//     its own address; a refused one (or fault rule) says why;
//   - a fault rule's value is in its documented range;
//   - the assembler gives only frames from '$' to CR LF of at most 512 bytes,
//     never shorter than their code's payload requires;
//   - a frame that parses is written back to the same code and payload;
//   - a command changes a setting only to a value a device can take or to
//     its factory value;
//   - every transmission fits one UDP datagram and is due within the hour.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "protocol/fuzz/FuzzCheck.h"
#include "tools/device/Faults.h"
#include "tools/device/FrameCodec.h"
#include "tools/device/Options.h"
#include "tools/device/Simulator.h"

namespace {

using namespace device;

constexpr std::size_t MAX_PLAYED_DEVICES = 4;  // enough to vary who answers, cheap to build
constexpr std::size_t MAX_DATAGRAM = 65000;
constexpr std::size_t MAX_FRAME = 512;
constexpr std::chrono::milliseconds MAX_DELAY{3600000};

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

void CheckRule(const FaultRule& rule) {
  switch (rule.kind) {
    case FaultKind::Delay: FUZZ_CHECK(rule.value >= 0 && rule.value <= MAX_DELAY.count()); break;
    case FaultKind::Oversize: FUZZ_CHECK(rule.value > 512 && static_cast<std::size_t>(rule.value) <= MAX_DATAGRAM); break;
    case FaultKind::Status: FUZZ_CHECK(rule.value >= 0 && rule.value <= 255); break;
    default: FUZZ_CHECK(rule.value == 0); break;
  }
}

void CheckOptions(const Options& options) {
  FUZZ_CHECK(!options.devices.empty() && options.devices.size() <= MAX_DEVICES);
  std::set<protocol::Ipv4> addresses;
  for (const protocol::Settings& d : options.devices) FUZZ_CHECK(addresses.insert(d.address).second);
  for (const FaultRule& rule : options.faults) CheckRule(rule);
}

// The devices and fault rules the lines give.
Simulator SimulatorFor(const std::vector<std::string>& lines) {
  std::vector<protocol::Settings> devices;
  std::vector<FaultRule> faults;
  if (const auto options = ParseOptions(lines)) {
    CheckOptions(*options);
    devices = options->devices;
    faults = options->faults;
  } else {
    FUZZ_CHECK(!options.Why().empty());
    for (const std::string& line : lines) {
      if (const auto rule = ParseFaultRule(line)) {
        CheckRule(*rule);
        faults.push_back(*rule);
      } else {
        FUZZ_CHECK(!rule.Why().empty());
      }
    }
  }
  if (devices.empty()) devices = ParseOptions({})->devices;  // the default device
  DeviceTable table;
  for (std::size_t i = 0; i < std::min(devices.size(), MAX_PLAYED_DEVICES); ++i) table.Add(MakeDevice(devices[i]));
  return Simulator(std::move(table), std::move(faults));
}

void CheckFrame(const protocol::Bytes& frame) {
  FUZZ_CHECK(frame.size() >= 4 && frame.size() <= MAX_FRAME);
  FUZZ_CHECK(frame.front() == protocol::FRAME_START && frame[frame.size() - 2] == protocol::FRAME_CR && frame.back() == protocol::FRAME_LF);
  if (const auto payload = protocol::CommandPayloadLength(frame[1])) FUZZ_CHECK(frame.size() >= *payload + protocol::FRAME_OVERHEAD);
  if (const auto parsed = protocol::ParseCommandFrame(frame)) {
    const auto again = protocol::ParseCommandFrame(EncodeReply(*parsed));
    FUZZ_CHECK(again && again->code == parsed->code && again->payload == parsed->payload);
  }
}

// A setting a command changed holds a value a device can take, or its
// factory value (a reset restores what the command line gave, whatever it is).
void CheckChange(const protocol::Settings& before, const protocol::Settings& after, const protocol::Settings& factory) {
  if (after.mode != before.mode) FUZZ_CHECK(after.mode == protocol::AddressMode::Static || after.mode == protocol::AddressMode::Dhcp);
  if (after.address != before.address) {
    FUZZ_CHECK(after.address == factory.address || (after.address != 0 && after.address < 0xE0000000u));
  }
  if (after.mask != before.mask) {
    FUZZ_CHECK(after.mask == factory.mask || (after.mask != 0 && protocol::IsContiguousMask(after.mask)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = std::min(input.find('\0'), input.size());
  Simulator simulator = SimulatorFor(Lines(input.substr(0, zero)));

  FrameAssembler assembler;
  std::size_t frames = 0;
  for (std::size_t i = zero + 1; i < size; ++i) {
    const auto frame = assembler.Push(data[i]);
    if (!frame) continue;
    CheckFrame(*frame);
    const std::size_t index = frames++ % simulator.Devices().Size();
    const protocol::Settings before = simulator.Devices().At(index).settings;
    for (const Transmission& t : simulator.Answer(index, *frame)) {
      FUZZ_CHECK(t.bytes.size() <= MAX_DATAGRAM);
      FUZZ_CHECK(t.delay >= std::chrono::milliseconds{0} && t.delay <= MAX_DELAY);
    }
    const SimulatedDevice& device = simulator.Devices().At(index);
    CheckChange(before, device.settings, device.factory);
  }
  return 0;
}
