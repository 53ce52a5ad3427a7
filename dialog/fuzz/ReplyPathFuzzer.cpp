// SPDX-License-Identifier: MIT
// Fuzz target: the dialog's reply path. Received bytes go through the reply
// assembler and dispatcher of DeviceProtocol, cut into datagrams as the UDP
// endpoint hands them over (at most 512 bytes; a longer datagram is dropped
// whole) or byte by byte as the serial line delivers them, mixed with the
// operator's buttons, in the connection mode the input chooses.
//
// The input layout: ReplyPathInput.h.
//
// Properties checked besides the sanitizers':
//   - the assembler never holds more than its 400 cells;
//   - a frame goes out only on the route of the current connection mode, and
//     every frame that goes out is a command the device accepts.
// The UDP endpoint's ring is not in the loop (it has tests of its own): a
// datagram's bytes go to OnDeviceByte as OnUdpReceived hands them over.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dialog/DeviceProtocol.h"
#include "dialog/fuzz/FuzzHost.h"
#include "dialog/fuzz/ReplyPathInput.h"
#include "protocol/FrameReader.h"
#include "protocol/fuzz/FuzzCheck.h"
#include "transport/SerialPort.h"
#include "transport/UDPComm.h"

namespace {

using fuzzing::FuzzHost;
namespace layout = fuzzing::reply_path;

constexpr std::size_t DATAGRAM_LIMIT = CUDPComm::SLOT_SIZE;

// The protocol with its transport hand-offs checked instead of performed.
class FuzzProtocol : public DeviceProtocol {
 public:
  FuzzProtocol(FuzzHost& fuzzHost, CUDPComm& udp, CSerialPort& serial) : DeviceProtocol(fuzzHost, udp, serial) {}

 protected:
  void WriteSerial(char* data, int length) override { Sent(ConnectionMode::Serial, data, length); }
  void WriteUdp(char* data, int length) override { Sent(ConnectionMode::Udp, data, length); }

 private:
  void Sent(ConnectionMode route, const char* data, int length) {
    FUZZ_CHECK(connectionMode == route);
    const std::vector<std::uint8_t> frame(data, data + length);
    FUZZ_CHECK(protocol::ParseCommandFrame(frame).has_value());
  }
};

enum class Action { Received, Query, SubmitIp, SubmitMask, SubmitGateway, SubmitIpMode, FactoryReset, EmptyRing, Mode };

struct Step {
  Action action = Action::Received;
  std::span<const std::uint8_t> bytes;  // Received: the bytes
  DWORD value = 0;                      // Submit*: the control's value; Mode: the new mode
};

struct Setup {
  ConnectionMode mode = ConnectionMode::None;
  int answer = IDNO;
  bool nested = false;
  bool serialDelivery = false;
};

ConnectionMode ModeOf(std::uint8_t bits) {
  switch (bits & layout::MODE_BITS) {
    case layout::MODE_NONE: return ConnectionMode::None;
    case layout::MODE_SERIAL: return ConnectionMode::Serial;
    default: return ConnectionMode::Udp;
  }
}

// The action of a tag from FIRST_ACTION on: only its action bits count.
Action ActionOf(std::uint8_t tag) {
  switch (layout::FIRST_ACTION | (tag & layout::ACTION_BITS)) {
    case layout::QUERY: return Action::Query;
    case layout::SUBMIT_IP: return Action::SubmitIp;
    case layout::SUBMIT_MASK: return Action::SubmitMask;
    case layout::SUBMIT_GATEWAY: return Action::SubmitGateway;
    case layout::SUBMIT_IP_MODE: return Action::SubmitIpMode;
    case layout::FACTORY_RESET: return Action::FactoryReset;
    case layout::EMPTY_RING: return Action::EmptyRing;
    default: return Action::Mode;  // SET_MODE
  }
}

// Reads the steps; a step cut short by the input's end takes what is there.
std::vector<Step> ReadSteps(std::span<const std::uint8_t> input) {
  std::vector<Step> steps;
  std::size_t at = 0;
  auto take = [&](std::size_t count) {
    const std::size_t n = std::min(count, input.size() - at);
    const auto part = input.subspan(at, n);
    at += n;
    return part;
  };
  auto takeValue = [&](std::size_t count) {
    DWORD value = 0;
    for (std::uint8_t byte : take(count)) value = value << 8 | byte;
    return value;
  };
  while (at < input.size()) {
    const std::uint8_t tag = input[at++];
    Step step;
    if (tag < layout::FIRST_ACTION) {
      step.bytes = take(static_cast<std::size_t>(tag) << 8 | takeValue(1));
    } else {
      step.action = ActionOf(tag);
      if (step.action == Action::SubmitIp || step.action == Action::SubmitMask ||
          step.action == Action::SubmitGateway) {
        step.value = takeValue(4);
      } else if (step.action == Action::SubmitIpMode || step.action == Action::Mode) {
        step.value = takeValue(1);
      }
    }
    steps.push_back(step);
  }
  return steps;
}

// Never opened: the protocol needs them only to exist (its hand-offs are
// overridden), and an empty ring reads nothing.
CUDPComm& IdleUdp() {
  static CUDPComm udp;
  return udp;
}
CSerialPort& IdleSerial() {
  static CSerialPort serial;
  return serial;
}

void Run(const std::vector<Step>& steps, const Setup& setup) {
  FuzzHost host;
  host.answer = setup.answer;
  FuzzProtocol protocol(host, IdleUdp(), IdleSerial());
  protocol.connectionMode = setup.mode;

  auto receive = [&](std::span<const std::uint8_t> bytes) {
    if (!setup.serialDelivery && bytes.size() > DATAGRAM_LIMIT) return;  // the endpoint drops it whole
    for (std::uint8_t byte : bytes) {
      protocol.OnDeviceByte(byte);
      FUZZ_CHECK(protocol.ReplyCount() >= 0 && protocol.ReplyCount() <= DeviceProtocol::REPLY_BUFFER_SIZE);
    }
  };
  std::size_t next = 0;
  if (setup.nested) {
    host.whileBoxOpen = [&] {
      if (next < steps.size() && steps[next].action == Action::Received) receive(steps[next++].bytes);
    };
  }
  while (next < steps.size()) {
    const Step& step = steps[next++];
    switch (step.action) {
      case Action::Received: receive(step.bytes); break;
      case Action::Query: protocol.OnQuery(); break;
      case Action::SubmitIp:
        host.addresses[static_cast<int>(AddressControl::Ip)] = step.value;
        protocol.OnSubmitIp();
        break;
      case Action::SubmitMask:
        host.addresses[static_cast<int>(AddressControl::Mask)] = step.value;
        protocol.OnSubmitMask();
        break;
      case Action::SubmitGateway:
        host.addresses[static_cast<int>(AddressControl::Gateway)] = step.value;
        protocol.OnSubmitGateway();
        break;
      case Action::SubmitIpMode:
        host.radios[static_cast<int>(IpModeRadio::Dhcp)] = (step.value & layout::DHCP_CHECKED) != 0;
        host.radios[static_cast<int>(IpModeRadio::Static)] = (step.value & layout::STATIC_CHECKED) != 0;
        protocol.OnSubmitIpMode();
        break;
      case Action::FactoryReset: protocol.OnFactoryReset(); break;
      case Action::EmptyRing: protocol.OnUdpReceived(0, 0); break;
      case Action::Mode: protocol.connectionMode = ModeOf(static_cast<std::uint8_t>(step.value)); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t bits = data[0];
  const Setup setup{ModeOf(bits), (bits & layout::ANSWER_YES) ? IDYES : IDNO, (bits & layout::NESTED) != 0,
                    (bits & layout::BYTE_BY_BYTE) != 0};
  const std::vector<Step> steps = ReadSteps(std::span(data + 1, size - 1));

  Run(steps, setup);
  return 0;
}
