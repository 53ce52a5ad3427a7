// SPDX-License-Identifier: MIT
#include "tools/device/Faults.h"

#include <charconv>

#include "protocol/Frame.h"
#include "tools/device/CommandHandler.h"

namespace device {
namespace {

// Parses fault rules from text and applies them to a device's replies. ParseFaultRule splits the
// text on commas, reads the first part as the kind and the others as filters. Transmit then
// collects the rules that cover a device and command, edits the reply, encodes it and shapes the
// resulting bytes into datagrams. Nothing here changes a device: DefersToRestart only tells the
// caller whether a setting has to wait.
constexpr int DEFAULT_OVERSIZE = 600;
constexpr int MAX_OVERSIZE = 65000;  // stays within one UDP datagram

// One row of the fault syntax. takesValue allows "=VALUE" after the name, and needsValue refuses
// the bare name. Oversize takes a value without needing one, so it falls back to a default.
struct KindName {
  const char* name;
  FaultKind kind;
  bool takesValue;
  bool needsValue;
};

constexpr KindName KINDS[] = {
    {"none", FaultKind::NoReply, false, false},      {"delay", FaultKind::Delay, true, true},
    {"checksum", FaultKind::BadChecksum, false, false}, {"split", FaultKind::Split, false, false},
    {"double", FaultKind::Double, false, false},     {"oversize", FaultKind::Oversize, true, false},
    {"fail", FaultKind::Fail, false, false},         {"status", FaultKind::Status, true, true},
    {"restart", FaultKind::Restart, false, false},
};

// Reads a whole decimal or 0x number, or gives nullopt. std::from_chars does not accept a 0x
// prefix, so the prefix is skipped here: "0x1F" is read from "1F" in base 16 and gives 31. A minus
// sign is accepted, so callers check the lower bound themselves.
std::optional<long> ParseNumber(const std::string& text) {
  int base = 10;
  std::size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  long value = 0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, failure] = std::from_chars(first, last, value, base);
  // Refuses overflow, trailing characters as in "12ms", and empty text. A bare "0x" is too short
  // for the prefix test, so it is read as decimal, stops at the x and fails here too.
  if (failure != std::errc{} || end != last || first == last) return std::nullopt;
  return value;
}

// Gives at least one part even for empty text, so ParseFaultRule may read parts[0] unchecked.
// Empty parts are kept: "none," yields "none" and "", and ParseFilter then refuses the second.
std::vector<std::string> SplitOnComma(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

posix::Status ParseKind(const std::string& part, FaultRule& rule) {
  const std::size_t equals = part.find('=');
  const std::string name = part.substr(0, equals);
  for (const KindName& k : KINDS) {
    if (name != k.name) continue;
    rule.kind = k.kind;
    if (equals == std::string::npos) {
      if (k.needsValue) return posix::Failed{"fault '" + name + "' needs a value, e.g. " + name + "=1"};
      rule.value = k.kind == FaultKind::Oversize ? DEFAULT_OVERSIZE : 0;
      return posix::Done{};
    }
    const auto value = ParseNumber(part.substr(equals + 1));
    // Status must fit one byte, a delay may be at most an hour in milliseconds, and an oversize
    // length runs from 513 to MAX_OVERSIZE. Kinds that take no value also land in the last range,
    // but the takesValue test below refuses them whatever the number.
    const bool inRange = value && (k.kind == FaultKind::Status   ? *value >= 0 && *value <= 255
                                   : k.kind == FaultKind::Delay  ? *value >= 0 && *value <= 3600000
                                                                 : *value > 512 && *value <= MAX_OVERSIZE);
    if (!k.takesValue || !inRange) return posix::Failed{"bad value in fault '" + part + "'"};
    rule.value = static_cast<int>(*value);
    return posix::Done{};
  }
  return posix::Failed{"unknown fault '" + name +
                       "' (none, delay=MS, checksum, split, double, oversize[=N], fail, status=N, restart)"};
}

// Each rfind(prefix, 0) == 0 is a starts-with test. A filter given twice is not an error; the
// later one overwrites the earlier.
posix::Status ParseFilter(const std::string& part, FaultRule& rule) {
  if (part.rfind("dev=", 0) == 0) {
    rule.device = protocol::ParseIpv4(part.substr(4));
    if (!rule.device) return posix::Failed{"bad device address in '" + part + "'"};
    return posix::Done{};
  }
  if (part.rfind("cmd=", 0) == 0) {
    const auto code = ParseNumber(part.substr(4));
    // Checked before the cast, which would otherwise turn 256 into command 0.
    if (!code || *code < 0 || *code > 255) return posix::Failed{"bad command code in '" + part + "'"};
    rule.command = static_cast<std::uint8_t>(*code);
    return posix::Done{};
  }
  if (part.rfind("share=", 0) == 0) {
    const auto percent = ParseNumber(part.substr(6));
    if (!percent || *percent < 0 || *percent > 100) {
      return posix::Failed{"bad share in '" + part + "' (a percentage of the devices, 0 to 100)"};
    }
    rule.share = static_cast<int>(*percent);
    return posix::Done{};
  }
  return posix::Failed{"unknown fault filter '" + part + "' (dev=ADDRESS, cmd=CODE or share=PERCENT)"};
}

// The frame with its two checksum digits made wrong. The digits of a frame
// built with the code inverted are those of the true checksum inverted.
protocol::Bytes WithBadChecksum(const protocol::FrameParts& reply) {
  protocol::Bytes frame = EncodeReply(reply);
  const protocol::Bytes inverted = protocol::BuildCommandFrame(static_cast<std::uint8_t>(reply.code ^ 0xFF), reply.payload.data(),
                                           static_cast<int>(reply.payload.size()));
  // The two checksum digits sit just before the last two bytes of the frame. The same index is
  // used in both frames, so they must have equal length.
  const std::size_t digits = frame.size() - 4;
  frame[digits] = inverted[digits];
  frame[digits + 1] = inverted[digits + 1];
  return frame;
}

// A device's place in 0..99 for a share: a multiplicative hash of its
// address, so neighbouring addresses land far apart.
int ShareSlot(protocol::Ipv4 device) { return static_cast<int>(((device * 2654435761u) >> 16) % 100); }

// Whether `rule` applies to this command of this device.
bool Covers(const FaultRule& rule, protocol::Ipv4 device, std::uint8_t command) {
  return (!rule.device || *rule.device == device) && (!rule.command || *rule.command == command) &&
         (!rule.share || ShareSlot(device) < *rule.share);
}

}  // namespace

posix::Result<FaultRule> ParseFaultRule(const std::string& text) {
  const std::vector<std::string> parts = SplitOnComma(text);
  FaultRule rule;
  if (posix::Status kind = ParseKind(parts[0], rule); !kind) return posix::Failed{kind.Why()};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (posix::Status filter = ParseFilter(parts[i], rule); !filter) return posix::Failed{filter.Why()};
  }
  return rule;
}

// Uses the same Covers test as Transmit, so both agree on which commands a restart rule touches.
bool DefersToRestart(const std::vector<FaultRule>& rules, protocol::Ipv4 device, std::uint8_t command) {
  if (!protocol::IsSettingCode(command)) return false;  // only settings wait for a restart
  for (const FaultRule& r : rules) {
    if (r.kind == FaultKind::Restart && Covers(r, device, command)) return true;
  }
  return false;
}

std::vector<Transmission> Transmit(const std::vector<FaultRule>& rules, protocol::Ipv4 device, std::uint8_t command,
                                   protocol::FrameParts reply) {
  // Rules are gathered first and applied below in a fixed order, so their order in the list
  // matters only where they set the same thing: the last delay, oversize length or status wins.
  bool silent = false, badChecksum = false, split = false, twice = false, restart = false;
  std::size_t padTo = 0;
  std::chrono::milliseconds delay{0};
  for (const FaultRule& r : rules) {
    if (!Covers(r, device, command)) continue;
    switch (r.kind) {
      case FaultKind::NoReply: silent = true; break;
      case FaultKind::Delay: delay = std::chrono::milliseconds(r.value); break;
      case FaultKind::BadChecksum: badChecksum = true; break;
      case FaultKind::Split: split = true; break;
      case FaultKind::Double: twice = true; break;
      case FaultKind::Oversize: padTo = static_cast<std::size_t>(r.value); break;
      case FaultKind::Fail:
      case FaultKind::Status:
        // Other replies keep their payload, and the empty check protects the write to payload[0].
        if (protocol::IsAcknowledgementCode(reply.code) && !reply.payload.empty()) {
          reply.payload[0] = static_cast<std::uint8_t>(r.kind == FaultKind::Fail ? protocol::STATUS_FAILURE : r.value);
        }
        break;
      case FaultKind::Restart: restart = true; break;
    }
  }
  if (silent) return {};
  // Only an accepted setting waits for a restart; a refusal keeps its own code.
  if (restart && protocol::IsSettingCode(command) && reply.code == command && reply.payload == protocol::Bytes{protocol::STATUS_SUCCESS}) {
    // Changed before encoding, so the frame is built with the new code. A fail rule has already
    // altered the status by now, so such a reply does not get here.
    reply.code = protocol::CMD_SET_RESTART_REQUIRED;
  }

  const protocol::Bytes frame = badChecksum ? WithBadChecksum(reply) : EncodeReply(reply);
  protocol::Bytes datagram = frame;
  // Copies from the separate frame, since a vector must not insert a range of its own elements.
  if (twice) datagram.insert(datagram.end(), frame.begin(), frame.end());
  // Pads the whole datagram after any doubling and never shortens it: two 20-byte frames with
  // padTo 600 get 560 zeros.
  if (datagram.size() < padTo) datagram.resize(padTo, 0);
  if (!split) return {Transmission{delay, std::move(datagram)}};
  // Splitting comes last, so it cuts the doubled or padded bytes. An odd size leaves the extra
  // byte in the second piece: 21 becomes 10 and 11.
  const auto half = static_cast<std::ptrdiff_t>(datagram.size() / 2);
  return {Transmission{delay, protocol::Bytes(datagram.begin(), datagram.begin() + half)},
          Transmission{delay, protocol::Bytes(datagram.begin() + half, datagram.end())}};
}

}  // namespace device
