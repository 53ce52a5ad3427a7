// SPDX-License-Identifier: MIT
#include "ctl/Changes.h"

#include "ctl/Session.h"
#include "net/HostAddress.h"
#include "protocol/Frame.h"
#include "protocol/Settings.h"
#include "protocol/SettingsTable.h"

namespace ctl {
// Turns wanted settings into device commands and judges how each command fared. CheckWanted stops
// at the first problem, and ChangesFor lists the commands for fields that differ. Once they are
// sent, Judge weighs the acknowledgement and then the settings read back. The text and comparison
// helpers share one method: look the command up in the settings table and decode its payload into
// a Settings value.
std::string CheckWanted(const Wanted& wanted) {
  if (wanted.mask) {
    if (const net::MaskProblem problem = net::CheckMask(*wanted.mask); problem != net::MaskProblem::None) {
      return net::DescribeMaskProblem(problem, *wanted.mask);
    }
  }
  if (wanted.ip) {
    // The mask is passed on as an optional, so without one the address is checked on its own; a
    // mask that is given has already passed the check above.
    if (const net::HostAddressProblem problem = net::CheckHostAddress(*wanted.ip, wanted.mask);
        problem != net::HostAddressProblem::None) {
      return "ip: " + net::DescribeHostAddressProblem(problem, *wanted.ip, wanted.mask);
    }
  }
  if (wanted.gateway) {
    // The gateway is on the device's subnet, so the mask judges it as it judges the address.
    if (const net::HostAddressProblem problem = net::CheckHostAddress(*wanted.gateway, wanted.mask);
        problem != net::HostAddressProblem::None) {
      return "gateway: " + net::DescribeHostAddressProblem(problem, *wanted.gateway, wanted.mask);
    }
  }
  return "";
}

std::vector<client::Change> ChangesFor(const Wanted& wanted, const std::optional<protocol::Settings>& current) {
  std::vector<client::Change> changes;
  // With no current settings every wanted field becomes a change; with them, a field that already
  // matches is left out.
  if (wanted.mode && (!current || current->mode != *wanted.mode)) changes.push_back(client::SetMode(*wanted.mode));
  if (wanted.mask && (!current || current->mask != *wanted.mask)) changes.push_back(client::SetMask(*wanted.mask));
  if (wanted.gateway && (!current || current->gateway != *wanted.gateway)) {
    changes.push_back(client::SetGateway(*wanted.gateway));
  }
  if (wanted.ip && (!current || current->address != *wanted.ip)) changes.push_back(client::SetAddress(*wanted.ip));
  return changes;
}

namespace {

// `settings` with the change's value put in, or nullopt for a change of no setting.
std::optional<protocol::Settings> WithChange(const client::Change& change, protocol::Settings settings) {
  const protocol::SettingInfo* setting = protocol::FindSettingBySet(change.command);
  // The settings came in by value, so decoding writes into a copy and the caller's own stay as
  // they were.
  if (setting == nullptr || !protocol::DecodeSetting(*setting, change.payload, settings).empty()) return std::nullopt;
  return settings;
}

}  // namespace

const char* FieldName(std::uint8_t command) {
  if (const protocol::SettingInfo* setting = protocol::FindSettingBySet(command)) return setting->column;
  return command == protocol::CMD_FACTORY_RESET ? "reset" : "?";
}

std::string ValueText(const client::Change& change) {
  // Decoding starts from default settings; only the field this command sets is then turned into
  // text, so the defaults of the others never show.
  const std::optional<protocol::Settings> changed = WithChange(change, {});
  return changed ? protocol::SettingText(*protocol::FindSettingBySet(change.command), *changed) : "";
}

bool Holds(const client::Change& change, const protocol::Settings& settings) {
  if (protocol::FindSettingBySet(change.command) == nullptr) return true;  // a reset: nothing to compare
  const std::optional<protocol::Settings> changed = WithChange(change, settings);
  return changed && *changed == settings;
}

std::string CurrentText(const client::Change& change, const protocol::Settings& settings) {
  const protocol::SettingInfo* setting = protocol::FindSettingBySet(change.command);
  return setting != nullptr ? protocol::SettingText(*setting, settings) : "";
}

Verdict Judge(const client::Change& change, const client::ChangeResult& result, bool verify,
              const client::SettingsResult* readBack) {
  using client::Acknowledgement;
  const std::string field = FieldName(change.command);
  const Acknowledgement ack = result.acknowledgement;
  // Any other acknowledgement fails the change at once, whatever was read back; `verified` stays
  // empty because no comparison was made.
  if (ack != Acknowledgement::Success && ack != Acknowledgement::RestartRequired) {
    const std::string what = change.command == protocol::CMD_FACTORY_RESET ? field : "set " + field;
    std::string why = what + ": " + client::DescribeAcknowledgement(ack);
    if (ack == Acknowledgement::UnknownStatus) why += " " + std::to_string(result.status);
    return Verdict{"", why, false};
  }
  if (!verify) return Verdict{"", "", true};
  // The null test must come first, as the second test and the error text both depend on it.
  if (readBack == nullptr || !readBack->settings) {
    return Verdict{"unread", "cannot read back " + field + (readBack ? ": " + readBack->error : ""), false};
  }
  // Tested before the restart case, so a value that already reads back counts as "holds" even if
  // the device asked for a restart. Only a mismatch can be "pending", and that still counts as ok.
  if (Holds(change, *readBack->settings)) return Verdict{"holds", "", true};
  if (ack == Acknowledgement::RestartRequired) return Verdict{"pending", "", true};
  return Verdict{"differs", field + " reads back as " + CurrentText(change, *readBack->settings), false};
}

}  // namespace ctl
