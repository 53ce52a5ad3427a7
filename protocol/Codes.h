// SPDX-License-Identifier: MIT
#pragma once
// The codes of the device protocol and what each one carries: the one table
// every program reads (the dialog, the client engine, chronelctl, the
// simulator, the dissector's generator). A new code is one row here; the
// checks at the end of this file refuse a row that contradicts the rules.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace protocol {

// Codes the tool sends (and the codes of their replies).
constexpr std::uint8_t CMD_SET_IP_MODE = 0x00;           // 1 byte: 0x01 DHCP, 0x00 static
constexpr std::uint8_t CMD_SET_IP = 0x01;                // 4 bytes: IPv4 address
constexpr std::uint8_t CMD_SET_MASK = 0x02;              // 4 bytes: subnet mask
constexpr std::uint8_t CMD_SET_GATEWAY = 0x03;           // 4 bytes: gateway address
constexpr std::uint8_t CMD_SET_RESTART_REQUIRED = 0x04;  // only ever seen as an acknowledgement
constexpr std::uint8_t CMD_QUERY_IP_MODE = 0x10;
constexpr std::uint8_t CMD_QUERY_IP = 0x11;
constexpr std::uint8_t CMD_QUERY_MASK = 0x12;
constexpr std::uint8_t CMD_QUERY_GATEWAY = 0x13;
constexpr std::uint8_t CMD_QUERY_MAC = 0x14;
constexpr std::uint8_t CMD_QUERY_FINAL = 0x16;
constexpr std::uint8_t CMD_SEARCH = 0x1B;
constexpr std::uint8_t CMD_FACTORY_RESET = 0x55;  // 23 filler bytes 0x02..0x18

// The factory-reset payload is filler: each byte equals its offset in the frame.
constexpr int FACTORY_RESET_PAYLOAD_LENGTH = 23;

// The status byte of an acknowledgement. A success acknowledged with the code
// CMD_SET_RESTART_REQUIRED takes effect after the device restarts.
constexpr std::uint8_t STATUS_SUCCESS = 0;
constexpr std::uint8_t STATUS_FAILURE = 1;

// The address mode, as CMD_SET_IP_MODE sends it and CMD_QUERY_IP_MODE answers it.
enum class AddressMode : std::uint8_t { Static = 0, Dhcp = 1 };

// A subnet mask is ones from the top, then zeros (255.255.255.0, never
// 255.0.255.0): inverted, it is one less than a power of two.
constexpr bool IsContiguousMask(std::uint32_t mask) {
  const std::uint32_t hostBits = ~mask;
  return (hostBits & (hostBits + 1u)) == 0;
}

// The largest subnet mask a device takes, 255.255.255.252: a smaller subnet
// leaves no room for a device and a broadcast address.
constexpr std::uint32_t LARGEST_MASK = 0xFFFFFFFCu;
constexpr std::uint8_t MASK_LAST_FIELD_LIMIT = LARGEST_MASK & 0xFFu;

// Payload sizes the codes use.
constexpr int STATUS_LENGTH = 1;
constexpr int MODE_LENGTH = 1;
constexpr int ADDRESS_LENGTH = 4;
constexpr int MAC_LENGTH = 6;
constexpr int NOT_SENT = -1;  // a payload length for a direction the code never travels in

// Which way a frame travels: a command from the tool, or a device's reply.
enum class Direction : std::uint8_t { Command, Reply };

struct CodeInfo {
  std::uint8_t code = 0;
  const char* identifier = nullptr;  // the constant's name, for tools that print the table
  const char* name = nullptr;        // in messages ("set mode", "query address"); none for a bare acknowledgement
  int commandLength = NOT_SENT;      // payload bytes of the command; NOT_SENT when the tool never sends it
  int replyLength = NOT_SENT;        // payload bytes of the reply; NOT_SENT when no device sends it
  bool acknowledgement = false;      // the reply is one status byte
};

#define CHRONEL_CODE(constant, name, command, reply) CodeInfo{constant, #constant, name, command, reply, false}
#define CHRONEL_SETTING(constant, name, command) CodeInfo{constant, #constant, name, command, STATUS_LENGTH, true}
#define CHRONEL_ACKNOWLEDGEMENT(code) CodeInfo{code, nullptr, nullptr, NOT_SENT, STATUS_LENGTH, true}
inline constexpr CodeInfo CODES[] = {
    CHRONEL_SETTING(CMD_SET_IP_MODE, "set mode", MODE_LENGTH),
    CHRONEL_SETTING(CMD_SET_IP, "set address", ADDRESS_LENGTH),
    CHRONEL_SETTING(CMD_SET_MASK, "set mask", ADDRESS_LENGTH),
    CHRONEL_SETTING(CMD_SET_GATEWAY, "set gateway", ADDRESS_LENGTH),
    CHRONEL_SETTING(CMD_SET_RESTART_REQUIRED, nullptr, NOT_SENT),
    // Devices acknowledge with any code up to 0x0A.
    CHRONEL_ACKNOWLEDGEMENT(0x05), CHRONEL_ACKNOWLEDGEMENT(0x06), CHRONEL_ACKNOWLEDGEMENT(0x07),
    CHRONEL_ACKNOWLEDGEMENT(0x08), CHRONEL_ACKNOWLEDGEMENT(0x09), CHRONEL_ACKNOWLEDGEMENT(0x0A),
    CHRONEL_CODE(CMD_QUERY_IP_MODE, "query mode", 0, MODE_LENGTH),
    CHRONEL_CODE(CMD_QUERY_IP, "query address", 0, ADDRESS_LENGTH),
    CHRONEL_CODE(CMD_QUERY_MASK, "query mask", 0, ADDRESS_LENGTH),
    CHRONEL_CODE(CMD_QUERY_GATEWAY, "query gateway", 0, ADDRESS_LENGTH),
    CHRONEL_CODE(CMD_QUERY_MAC, "query MAC", 0, MAC_LENGTH),
    CHRONEL_CODE(CMD_QUERY_FINAL, "final query", 0, 0),
    CHRONEL_CODE(CMD_SEARCH, "search", 0, ADDRESS_LENGTH),  // the reply: the answering device's address
    CHRONEL_SETTING(CMD_FACTORY_RESET, "factory reset", FACTORY_RESET_PAYLOAD_LENGTH),
};
#undef CHRONEL_CODE
#undef CHRONEL_SETTING
#undef CHRONEL_ACKNOWLEDGEMENT

// The row of `code`, or nullopt for a code neither side sends. A copy, not a
// pointer into the table: compared with null, such a pointer is no constant
// expression in a sanitizer build, and the checks below need one.
constexpr std::optional<CodeInfo> FindCode(std::uint8_t code) {
  for (const CodeInfo& info : CODES) {
    if (info.code == code) return info;
  }
  return std::nullopt;
}

// The payload size `code` fixes for frames travelling this way; nullopt for a
// code that never travels this way.
constexpr std::optional<std::size_t> PayloadLength(Direction direction, std::uint8_t code) {
  const std::optional<CodeInfo> info = FindCode(code);
  if (!info) return std::nullopt;
  const int length = direction == Direction::Command ? info->commandLength : info->replyLength;
  if (length == NOT_SENT) return std::nullopt;
  return static_cast<std::size_t>(length);
}
constexpr std::optional<std::size_t> CommandPayloadLength(std::uint8_t code) {
  return PayloadLength(Direction::Command, code);
}
constexpr std::optional<std::size_t> ReplyPayloadLength(std::uint8_t code) {
  return PayloadLength(Direction::Reply, code);
}

// Whether a reply with this code is an acknowledgement: one status byte.
constexpr bool IsAcknowledgementCode(std::uint8_t code) {
  const std::optional<CodeInfo> info = FindCode(code);
  return info && info->acknowledgement;
}

// Whether a command changes one of the four settings (mode, address, mask,
// gateway): the only changes a device may keep for its restart.
constexpr bool IsSettingCode(std::uint8_t code) {
  return code == CMD_SET_IP_MODE || code == CMD_SET_IP || code == CMD_SET_MASK || code == CMD_SET_GATEWAY;
}

// The name of a command for messages ("query mode", "set mask"; "command 7"
// for a code without one).
std::string CommandName(std::uint8_t code);

// What a status byte means, in the words chronelctl prints ("success",
// "failure"); nullptr for a status no device is known to send.
const char* StatusMeaning(std::uint8_t status);
constexpr const char* RESTART_REQUIRED_MEANING = "takes effect after restart";

// The rules a row must keep.
namespace checks {
constexpr bool CodesAreDistinct() {
  for (const CodeInfo& a : CODES) {
    int seen = 0;
    for (const CodeInfo& b : CODES) seen += a.code == b.code;
    if (seen != 1) return false;
  }
  return true;
}
constexpr bool AcknowledgementsCarryOneStatusByte() {
  for (const CodeInfo& info : CODES) {
    if (info.acknowledgement && info.replyLength != STATUS_LENGTH) return false;
  }
  return true;
}
constexpr bool EveryCommandHasANameAndAReply() {
  for (const CodeInfo& info : CODES) {
    if (info.commandLength != NOT_SENT && (info.name == nullptr || info.replyLength == NOT_SENT)) return false;
  }
  return true;
}
}  // namespace checks
static_assert(checks::CodesAreDistinct(), "a code has two rows");
static_assert(checks::AcknowledgementsCarryOneStatusByte(), "an acknowledgement's reply is one status byte");
static_assert(checks::EveryCommandHasANameAndAReply(), "a command the tool sends needs a name and a reply");
static_assert(IsAcknowledgementCode(CMD_SET_RESTART_REQUIRED) && !CommandPayloadLength(CMD_SET_RESTART_REQUIRED),
              "the restart-required code is only ever an acknowledgement");
static_assert(static_cast<std::uint8_t>(AddressMode::Dhcp) == 1 && static_cast<std::uint8_t>(AddressMode::Static) == 0);
static_assert(MASK_LAST_FIELD_LIMIT == 252 && IsContiguousMask(LARGEST_MASK) && !IsContiguousMask(0xFF00FF00u));

// The address mode's wire bytes, for code that sends them as they are.
constexpr std::uint8_t IP_MODE_STATIC = static_cast<std::uint8_t>(AddressMode::Static);
constexpr std::uint8_t IP_MODE_DHCP = static_cast<std::uint8_t>(AddressMode::Dhcp);

}  // namespace protocol
