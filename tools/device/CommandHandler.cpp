// SPDX-License-Identifier: MIT
#include "tools/device/CommandHandler.h"

#include "protocol/Frame.h"
#include "protocol/SettingsTable.h"

namespace device {
namespace {

// Turns a decoded command into a reply and, for setting commands, a change to the device's stored
// settings. The payload length is checked first, setting queries are answered next, and the switch
// handles the rest. Changes go to the stored settings and not to the live ones, so an accepted
// address does not move the device until it restarts.
protocol::FrameParts Reply(std::uint8_t code, protocol::Bytes payload) { return protocol::FrameParts{code, std::move(payload)}; }

protocol::FrameParts Acknowledge(std::uint8_t code, bool accepted) {
  return Reply(code, {accepted ? protocol::STATUS_SUCCESS : protocol::STATUS_FAILURE});
}

bool UsableHostAddress(protocol::Ipv4 address) { return address != 0 && address < 0xE0000000u; }

}  // namespace

std::optional<protocol::FrameParts> HandleCommand(SimulatedDevice& device, const protocol::FrameParts& command) {
  protocol::Settings& s = device.settings;
  const std::uint8_t code = command.code;
  const protocol::Bytes& p = command.payload;
  // The cases below read p[0] and p.data() without checking the size, so this must come first. A
  // known code with a payload of the wrong length gets no reply, not a failure status.
  if (const auto expected = protocol::CommandPayloadLength(code); !expected || *expected != p.size()) return std::nullopt;
  if (auto answer = protocol::AnswerSettingQuery(code, s)) return Reply(code, std::move(*answer));
  switch (code) {
    case protocol::CMD_SEARCH:
      // Reports the live address, which differs from the stored one between an accepted CMD_SET_IP
      // and the restart.
      return Reply(code, protocol::AddressPayload(device.live.address));
    case protocol::CMD_QUERY_FINAL:
      return Reply(code, {});
    case protocol::CMD_SET_IP_MODE: {
      const bool known = p[0] <= static_cast<std::uint8_t>(protocol::AddressMode::Dhcp);
      if (known) s.mode = static_cast<protocol::AddressMode>(p[0]);
      return Acknowledge(code, known);
    }
    case protocol::CMD_SET_IP: {
      const bool usable = UsableHostAddress(protocol::AddressFrom(p.data()));
      if (usable) s.address = protocol::AddressFrom(p.data());
      return Acknowledge(code, usable);
    }
    case protocol::CMD_SET_MASK: {
      const bool valid = protocol::AddressFrom(p.data()) != 0 && protocol::IsContiguousMask(protocol::AddressFrom(p.data()));
      if (valid) s.mask = protocol::AddressFrom(p.data());
      return Acknowledge(code, valid);
    }
    case protocol::CMD_SET_GATEWAY:
      s.gateway = protocol::AddressFrom(p.data());  // 0.0.0.0 means no gateway
      return Acknowledge(code, true);
    case protocol::CMD_FACTORY_RESET: {
      const bool genuine = p == protocol::FactoryResetPayload();
      if (genuine) s = device.factory;
      return Acknowledge(code, genuine);
    }
    default:
      return std::nullopt;  // not reached: unknown codes are turned away above
  }
}

}  // namespace device
