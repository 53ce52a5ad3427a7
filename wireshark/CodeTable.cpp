// SPDX-License-Identifier: MIT
// chronel-wireshark-codes: writes the dissector's table of codes from the
// program's own constants and tables, so the dissector cannot drift from
// what the tool sends and reads.
//
//   chronel-wireshark-codes                 prints the table (Lua)
//   chronel-wireshark-codes --check FILE    exit 1 when FILE's table differs
//   chronel-wireshark-codes --write FILE    replaces FILE's table
//
// The table sits in the dissector between the BEGIN and END marker lines.
// The facts come from protocol/Frame.h (codes, frame bytes, reset payload),
// the client (reply payload lengths, acknowledgement codes and statuses,
// address modes, the devices' port) and the simulator's command reader
// (command payload lengths).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "client/Client.h"
#include "client/ReplyFrames.h"
#include "protocol/Frame.h"
#include "tools/device/FrameCodec.h"

namespace {

constexpr const char* BEGIN_MARKER = "-- BEGIN CODE TABLE";
constexpr const char* END_MARKER = "-- END CODE TABLE";

struct NamedCode {
  std::uint8_t code;
  const char* name;
};

#define NAMED(constant) NamedCode{constant, #constant}
constexpr NamedCode NAMED_CODES[] = {
    NAMED(CMD_SET_IP_MODE),   NAMED(CMD_SET_IP),        NAMED(CMD_SET_MASK),
    NAMED(CMD_SET_GATEWAY),   NAMED(CMD_SET_RESTART_REQUIRED), NAMED(CMD_QUERY_IP_MODE),
    NAMED(CMD_QUERY_IP),      NAMED(CMD_QUERY_MASK),    NAMED(CMD_QUERY_GATEWAY),
    NAMED(CMD_QUERY_MAC),     NAMED(CMD_QUERY_FINAL),   NAMED(CMD_SEARCH),
    NAMED(CMD_FACTORY_RESET),
};
#undef NAMED

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string NameOf(std::uint8_t code) {
  for (const NamedCode& named : NAMED_CODES) {
    if (named.code == code) return named.name;
  }
  return "ACK_" + Hex(code);
}

// What the dissector shows beside the code, in the words chronelctl uses.
std::string TextOf(std::uint8_t code) {
  if (code == client::ACK_RESTART_REQUIRED_CODE) {
    return client::DescribeAcknowledgement(client::Acknowledgement::RestartRequired);
  }
  const std::string name = client::CommandName(code);
  return name.starts_with("command ") ? "acknowledgement" : name;
}

// Which field an IPv4 payload fills.
std::string AddressField(std::uint8_t code) {
  switch (code) {
    case CMD_SET_IP:
    case CMD_QUERY_IP: return "ip";
    case CMD_SET_MASK:
    case CMD_QUERY_MASK: return "mask";
    case CMD_SET_GATEWAY:
    case CMD_QUERY_GATEWAY: return "gateway";
    case CMD_SEARCH: return "device";
    default: return "payload";
  }
}

std::string CommandPayloadKind(std::uint8_t code, std::size_t length) {
  if (code == CMD_SET_IP_MODE) return "mode";
  if (code == CMD_FACTORY_RESET) return "reset";
  if (length == 4) return AddressField(code);
  return length == 0 ? "none" : "payload";
}

std::string ReplyPayloadKind(std::uint8_t code, std::size_t length) {
  if (client::IsAcknowledgementCode(code)) return "status";
  if (code == CMD_QUERY_IP_MODE) return "mode";
  if (length == 4) return AddressField(code);
  if (length == 6) return "mac";
  return length == 0 ? "none" : "payload";
}

std::string Table() {
  std::ostringstream lua;
  lua << BEGIN_MARKER << " (written by chronel-wireshark-codes from the program's constants)\n";
  lua << "-- code = {name, text, command = payload length, command_kind, reply = payload length, reply_kind}\n";
  lua << "local CODES = {\n";
  for (unsigned code = 0; code <= 0xFF; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const auto command = device::CommandPayloadLength(byte);
    const auto reply = client::ReplyPayloadLength(byte);
    if (!command && !reply) continue;
    lua << "  [" << Hex(code) << "] = {name = \"" << NameOf(byte) << "\", text = \"" << TextOf(byte) << "\"";
    if (command) lua << ", command = " << *command << ", command_kind = \"" << CommandPayloadKind(byte, *command) << "\"";
    if (reply) lua << ", reply = " << *reply << ", reply_kind = \"" << ReplyPayloadKind(byte, *reply) << "\"";
    lua << "},\n";
  }
  lua << "}\n";
  using client::Acknowledgement;
  lua << "local STATUS = {[" << unsigned{client::ACK_SUCCESS} << "] = \""
      << client::DescribeAcknowledgement(Acknowledgement::Success) << "\", [" << unsigned{client::ACK_FAILURE}
      << "] = \"" << client::DescribeAcknowledgement(Acknowledgement::Failure) << "\"}\n";
  lua << "local RESTART_REQUIRED_CODE = " << Hex(client::ACK_RESTART_REQUIRED_CODE) << "\n";
  lua << "local RESTART_REQUIRED_TEXT = \"" << client::DescribeAcknowledgement(Acknowledgement::RestartRequired)
      << "\"\n";
  lua << "local MODES = {[" << unsigned{static_cast<std::uint8_t>(client::AddressMode::Static)} << "] = \"static\", ["
      << unsigned{static_cast<std::uint8_t>(client::AddressMode::Dhcp)} << "] = \"dhcp\"}\n";
  lua << "local RESET_PAYLOAD = \"";
  for (std::uint8_t byte : FactoryResetPayload()) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    lua << pair;
  }
  lua << "\"\n";
  lua << "local FRAME_OVERHEAD = " << FRAME_OVERHEAD << "\n";
  lua << "local START, END_OF_DATA, CR, LF = " << Hex(FRAME_START) << ", " << Hex(FRAME_END_OF_DATA) << ", "
      << Hex(FRAME_CR) << ", " << Hex(FRAME_LF) << "\n";
  lua << "local PORT = " << client::SearchRequest{}.devicePort << "\n";
  lua << END_MARKER << "\n";
  return lua.str();
}

// The file split around its table: before, the table, after.
struct Parts {
  std::string before, table, after;
};

std::optional<Parts> Split(const std::string& text) {
  const std::size_t begin = text.find(BEGIN_MARKER);
  const std::size_t endMarker = text.find(END_MARKER);
  if (begin == std::string::npos || endMarker == std::string::npos || endMarker < begin) return std::nullopt;
  const std::size_t endLine = text.find('\n', endMarker);
  const std::size_t end = endLine == std::string::npos ? text.size() : endLine + 1;
  return Parts{text.substr(0, begin), text.substr(begin, end - begin), text.substr(end)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string table = Table();
  if (argc == 1) {
    std::cout << table;
    return 0;
  }
  const std::string mode = argv[1];
  if (argc != 3 || (mode != "--check" && mode != "--write")) {
    std::cerr << "usage: chronel-wireshark-codes [--check FILE | --write FILE]\n";
    return 2;
  }
  const std::string path = argv[2];
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const auto parts = Split(text.str());
  if (!in || !parts) {
    std::cerr << path << ": no table between '" << BEGIN_MARKER << "' and '" << END_MARKER << "'\n";
    return 2;
  }
  if (mode == "--check") {
    if (parts->table == table) return 0;
    std::cerr << path << ": its table of codes differs from the program's; the program's is:\n"
              << table << "Run: chronel-wireshark-codes --write " << path << "\n";
    return 1;
  }
  std::ofstream out(path);
  out << parts->before << table << parts->after;
  return out ? 0 : 1;
}
