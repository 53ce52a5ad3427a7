// SPDX-License-Identifier: MIT
#pragma once
// What each settings query answers with: the one table every answerer (the
// simulator, the loopback device, the test devices), the query chain and its
// decoder, chronelctl's columns and changes, and the dissector's generator
// read. A new setting is one row here (beside its codes in Codes.h and its
// member in Settings.h); the checks at the end refuse a row that contradicts
// the code table. docs/adding-a-setting.md walks the whole change.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Settings.h"

namespace protocol {

// How a setting travels and reads: its kind follows from its member's type.
enum class SettingKind : std::uint8_t { Mode, Address, MacAddress };
using SettingField = std::variant<AddressMode Settings::*, Ipv4 Settings::*, Mac Settings::*>;

struct SettingInfo {
  std::uint8_t query = 0;              // the query that reads it
  std::optional<std::uint8_t> set;     // the command that changes it; none for a read-only setting
  SettingField field;                  // where the settings record keeps it
  const char* column = nullptr;        // its column (and JSON key) in chronelctl's output
  const char* label = nullptr;         // for people: the dissector's field title

  constexpr SettingKind Kind() const { return static_cast<SettingKind>(field.index()); }
};

// In the order the query chain asks them (the order a device has always
// been asked in) and chronelctl prints them.
inline constexpr SettingInfo SETTINGS[] = {
    {CMD_QUERY_IP_MODE, CMD_SET_IP_MODE, &Settings::mode, "mode", "Address mode"},
    {CMD_QUERY_IP, CMD_SET_IP, &Settings::address, "ip", "IP address"},
    {CMD_QUERY_MASK, CMD_SET_MASK, &Settings::mask, "mask", "Subnet mask"},
    {CMD_QUERY_GATEWAY, CMD_SET_GATEWAY, &Settings::gateway, "gateway", "Gateway"},
    {CMD_QUERY_MAC, std::nullopt, &Settings::mac, "mac", "MAC address"},
};

// The payload length of a setting of this kind, both ways.
constexpr int KindLength(SettingKind kind) {
  switch (kind) {
    case SettingKind::Mode: return MODE_LENGTH;
    case SettingKind::Address: return ADDRESS_LENGTH;
    case SettingKind::MacAddress: return MAC_LENGTH;
  }
  return NOT_SENT;
}
const char* KindName(SettingKind kind);  // "mode", "address", "mac"

// The row whose query (or set command) is `code`; nullptr for none.
const SettingInfo* FindSettingByQuery(std::uint8_t code);
const SettingInfo* FindSettingBySet(std::uint8_t code);

// The setting's value in `settings` as its query's answer payload.
std::vector<std::uint8_t> EncodeSetting(const SettingInfo& setting, const Settings& settings);
// The answer to `code` from a device with `settings`, or nullopt when `code`
// is no settings query: what every answerer replies with.
std::optional<std::vector<std::uint8_t>> AnswerSettingQuery(std::uint8_t code, const Settings& settings);
// Stores a payload of the setting's kind (a query's answer or a set
// command's value) into `settings`. Empty when good, else why not (a length
// the kind does not have, an unknown address mode).
std::string DecodeSetting(const SettingInfo& setting, const std::vector<std::uint8_t>& payload, Settings& settings);

// The setting's value as chronelctl prints it ("dhcp", "198.18.0.10", "00:1A:2B:3C:4D:5E").
std::string SettingText(const SettingInfo& setting, const Settings& settings);
// Whether two records hold the same value of this setting.
bool SameSetting(const SettingInfo& setting, const Settings& a, const Settings& b);

// The rules a row must keep.
namespace checks {
constexpr bool SettingRowsFitTheCodeTable() {
  for (const SettingInfo& row : SETTINGS) {
    const std::optional<CodeInfo> query = FindCode(row.query);
    if (!query || query->commandLength != 0 || query->replyLength != KindLength(row.Kind())) return false;
    if (row.set) {
      const std::optional<CodeInfo> set = FindCode(*row.set);
      if (!set || !IsSettingCode(*row.set) || set->commandLength != KindLength(row.Kind())) return false;
    }
    if (row.column == nullptr || row.label == nullptr) return false;
  }
  return true;
}
constexpr bool SettingRowsAreDistinct() {
  for (const SettingInfo& a : SETTINGS) {
    int queries = 0, sets = 0, fields = 0, columns = 0;
    for (const SettingInfo& b : SETTINGS) {
      queries += a.query == b.query;
      sets += a.set && a.set == b.set;
      fields += a.field == b.field;
      columns += std::string_view(a.column) == b.column;
    }
    if (queries != 1 || sets > 1 || fields != 1 || columns != 1) return false;
  }
  return true;
}
constexpr bool EverySettingCodeHasARow() {
  for (const CodeInfo& info : CODES) {
    if (!IsSettingCode(info.code)) continue;
    bool found = false;
    for (const SettingInfo& row : SETTINGS) found = found || row.set == info.code;
    if (!found) return false;
  }
  return true;
}
}  // namespace checks
static_assert(checks::SettingRowsFitTheCodeTable(),
              "a setting's query must answer its kind's length and its set code must be a setting code of that length");
static_assert(checks::SettingRowsAreDistinct(), "a query, set code, member or column has two rows");
static_assert(checks::EverySettingCodeHasARow(), "a setting code has no row in the settings table");

}  // namespace protocol
