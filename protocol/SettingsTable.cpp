// SPDX-License-Identifier: MIT
#include "protocol/SettingsTable.h"

#include <algorithm>

namespace protocol {
namespace {

// Looks up rows of SETTINGS by code and moves the value a row names between a Settings record,
// payload bytes and text. A row's field is a variant of member pointers, so each conversion is a
// std::visit whose lambda is picked by the member's type; Overloaded joins those lambdas into one
// callable. A new member type in SettingField therefore fails to compile here until each
// Overloaded visit handles it.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduces the base types from the lambdas in the braces, whose types have no names to write out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

const char* KindName(SettingKind kind) {
  switch (kind) {
    case SettingKind::Mode: return "mode";
    case SettingKind::Address: return "address";
    case SettingKind::MacAddress: return "mac";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// The result points into the constant table, so it stays valid and is not freed.
// SettingRowsAreDistinct guarantees that the first match is the only one.
const SettingInfo* FindSettingByQuery(std::uint8_t code) {
  const auto row = std::find_if(std::begin(SETTINGS), std::end(SETTINGS), [&](const SettingInfo& s) { return s.query == code; });
  return row == std::end(SETTINGS) ? nullptr : row;
}

const SettingInfo* FindSettingBySet(std::uint8_t code) {
  // A read-only row has an empty `set`, which compares unequal to every code, so no command finds
  // it.
  const auto row = std::find_if(std::begin(SETTINGS), std::end(SETTINGS), [&](const SettingInfo& s) { return s.set == code; });
  return row == std::end(SETTINGS) ? nullptr : row;
}

std::vector<std::uint8_t> EncodeSetting(const SettingInfo& setting, const Settings& settings) {
  return std::visit(Overloaded{
                        [&](AddressMode Settings::*mode) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(settings.*mode)}; },
                        [&](Ipv4 Settings::*address) { return AddressPayload(settings.*address); },
                        [&](Mac Settings::*mac) { return std::vector<std::uint8_t>((settings.*mac).begin(), (settings.*mac).end()); },
                    },
                    setting.field);
}

std::optional<std::vector<std::uint8_t>> AnswerSettingQuery(std::uint8_t code, const Settings& settings) {
  const SettingInfo* setting = FindSettingByQuery(code);
  if (setting == nullptr) return std::nullopt;
  return EncodeSetting(*setting, settings);
}

std::string DecodeSetting(const SettingInfo& setting, const std::vector<std::uint8_t>& payload, Settings& settings) {
  // Must precede the visit: AddressFrom reads four bytes unchecked, and the MAC copy writes as
  // many bytes as the payload has. Three bytes for the "ip" row give "ip: 3 bytes where 4 belong".
  if (payload.size() != static_cast<std::size_t>(KindLength(setting.Kind()))) {
    return std::string(setting.column) + ": " + std::to_string(payload.size()) + " bytes where " +
           std::to_string(KindLength(setting.Kind())) + " belong";
  }
  return std::visit(Overloaded{
                        [&](AddressMode Settings::*mode) -> std::string {
                          // Checked before the cast, so an unknown mode returns with `settings`
                          // unchanged.
                          if (payload[0] > static_cast<std::uint8_t>(AddressMode::Dhcp)) {
                            return "unknown address mode " + std::to_string(payload[0]);
                          }
                          settings.*mode = static_cast<AddressMode>(payload[0]);
                          return "";
                        },
                        [&](Ipv4 Settings::*address) -> std::string {
                          settings.*address = AddressFrom(payload.data());
                          return "";
                        },
                        [&](Mac Settings::*mac) -> std::string {
                          std::copy(payload.begin(), payload.end(), (settings.*mac).begin());
                          return "";
                        },
                    },
                    setting.field);
}

std::string SettingText(const SettingInfo& setting, const Settings& settings) {
  // std::visit needs one return type from all the lambdas, so the mode's states std::string where
  // ModeName gives a const char*.
  return std::visit(Overloaded{
                        [&](AddressMode Settings::*mode) -> std::string { return ModeName(settings.*mode); },
                        [&](Ipv4 Settings::*address) { return FormatIpv4(settings.*address); },
                        [&](Mac Settings::*mac) { return FormatMac(settings.*mac); },
                    },
                    setting.field);
}

bool SameSetting(const SettingInfo& setting, const Settings& a, const Settings& b) {
  // One generic lambda serves, as all three member types compare with ==.
  return std::visit([&](auto member) { return a.*member == b.*member; }, setting.field);
}

}  // namespace protocol
