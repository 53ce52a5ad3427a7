// SPDX-License-Identifier: MIT
// chronel-settings-table: prints the settings table as JSON, for the check
// that the readers outside C++ (the output schema, the Ansible collection)
// follow it.
#include <cstdio>

#include "protocol/SettingsTable.h"

int main() {
  std::printf("[\n");
  bool first = true;
  for (const protocol::SettingInfo& setting : protocol::SETTINGS) {
    std::printf("%s  {\"query\": %u, \"set\": ", first ? "" : ",\n", unsigned{setting.query});
    if (setting.set) {
      std::printf("%u", unsigned{*setting.set});
    } else {
      std::printf("null");
    }
    std::printf(", \"kind\": \"%s\", \"column\": \"%s\"}", protocol::KindName(setting.Kind()), setting.column);
    first = false;
  }
  std::printf("\n]\n");
  return 0;
}
