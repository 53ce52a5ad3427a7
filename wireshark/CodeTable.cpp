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
// The facts come from protocol/ (the table of codes with their payload
// lengths, names and acknowledgements, the settings table with each
// setting's field and kind, the statuses and address modes, the frame bytes,
// the reset payload, the devices' port and the longest run a device reads)
// and the project's version.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "chronel/Version.h"
#include "protocol/Codes.h"
#include "protocol/Frame.h"
#include "protocol/FrameReader.h"
#include "protocol/Settings.h"
#include "protocol/SettingsTable.h"

namespace {

constexpr const char* BEGIN_MARKER = "-- BEGIN CODE TABLE";
constexpr const char* END_MARKER = "-- END CODE TABLE";

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

std::string NameOf(const protocol::CodeInfo& info) {
  return info.identifier != nullptr ? info.identifier : "ACK_" + Hex(info.code);
}

// What the dissector shows beside the code, in the words chronelctl uses.
std::string TextOf(const protocol::CodeInfo& info) {
  if (info.code == protocol::CMD_SET_RESTART_REQUIRED) return protocol::RESTART_REQUIRED_MEANING;
  return info.name != nullptr ? info.name : "acknowledgement";
}

// The dissector field a setting's payload fills: an address by its column,
// a mode or a MAC by its kind (the dissector shows those its own way).
std::string SettingField(const protocol::SettingInfo& setting) {
  if (setting.Kind() == protocol::SettingKind::Address) return setting.column;
  return protocol::KindName(setting.Kind());
}

std::string CommandPayloadKind(std::uint8_t code, std::size_t length) {
  if (const protocol::SettingInfo* setting = protocol::FindSettingBySet(code)) return SettingField(*setting);
  if (code == protocol::CMD_FACTORY_RESET) return "reset";
  return length == 0 ? "none" : "payload";
}

std::string ReplyPayloadKind(std::uint8_t code, std::size_t length) {
  if (protocol::IsAcknowledgementCode(code)) return "status";
  if (const protocol::SettingInfo* setting = protocol::FindSettingByQuery(code)) return SettingField(*setting);
  if (code == protocol::CMD_SEARCH) return "device";  // the answering device's address
  return length == 0 ? "none" : "payload";
}

std::string Table() {
  std::ostringstream lua;
  lua << BEGIN_MARKER << " (written by chronel-wireshark-codes from the program's constants)\n";
  lua << "-- code = {name, text, command = payload length, command_kind, reply = payload length, reply_kind}\n";
  lua << "local CODES = {\n";
  for (const protocol::CodeInfo& info : protocol::CODES) {
    const std::uint8_t byte = info.code;
    const auto command = protocol::CommandPayloadLength(byte);
    const auto reply = protocol::ReplyPayloadLength(byte);
    lua << "  [" << Hex(byte) << "] = {name = \"" << NameOf(info) << "\", text = \"" << TextOf(info) << "\"";
    if (command) lua << ", command = " << *command << ", command_kind = \"" << CommandPayloadKind(byte, *command) << "\"";
    if (reply) lua << ", reply = " << *reply << ", reply_kind = \"" << ReplyPayloadKind(byte, *reply) << "\"";
    lua << "},\n";
  }
  lua << "}\n";
  lua << "-- the settings, in the order devices are asked: {column (field name), kind, label}\n";
  lua << "local SETTINGS = {\n";
  for (const protocol::SettingInfo& setting : protocol::SETTINGS) {
    lua << "  {column = \"" << setting.column << "\", kind = \"" << protocol::KindName(setting.Kind())
        << "\", label = \"" << setting.label << "\"},\n";
  }
  lua << "}\n";
  lua << "local STATUS = {[" << unsigned{protocol::STATUS_SUCCESS} << "] = \"" << protocol::StatusMeaning(protocol::STATUS_SUCCESS)
      << "\", [" << unsigned{protocol::STATUS_FAILURE} << "] = \"" << protocol::StatusMeaning(protocol::STATUS_FAILURE) << "\"}\n";
  lua << "local RESTART_REQUIRED_CODE = " << Hex(protocol::CMD_SET_RESTART_REQUIRED) << "\n";
  lua << "local RESTART_REQUIRED_TEXT = \"" << protocol::RESTART_REQUIRED_MEANING << "\"\n";
  using protocol::AddressMode;
  lua << "local MODES = {[" << unsigned{protocol::IP_MODE_STATIC} << "] = \"" << protocol::ModeName(AddressMode::Static)
      << "\", [" << unsigned{protocol::IP_MODE_DHCP} << "] = \"" << protocol::ModeName(AddressMode::Dhcp) << "\"}\n";
  lua << "local RESET_PAYLOAD = \"";
  for (std::uint8_t byte : protocol::FactoryResetPayload()) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    lua << pair;
  }
  lua << "\"\n";
  lua << "local FRAME_OVERHEAD = " << protocol::FRAME_OVERHEAD << "\n";
  lua << "local START, END_OF_DATA, CR, LF = " << Hex(protocol::FRAME_START) << ", " << Hex(protocol::FRAME_END_OF_DATA) << ", "
      << Hex(protocol::FRAME_CR) << ", " << Hex(protocol::FRAME_LF) << "\n";
  lua << "local PORT = " << protocol::DEVICE_UDP_PORT << "\n";
  lua << "local LONGEST_RUN = " << protocol::MAX_COMMAND_FRAME << "\n";
  lua << "local VERSION = \"" << CHRONEL_VERSION << "\"\n";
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
