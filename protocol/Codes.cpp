// SPDX-License-Identifier: MIT
#include "protocol/Codes.h"

namespace protocol {

// Turns codes and status bytes into text for messages. A code with no row and a row without a name
// both fall back to the decimal number.
std::string CommandName(std::uint8_t code) {
  const std::optional<CodeInfo> info = FindCode(code);
  if (info && info->name != nullptr) return info->name;
  return "command " + std::to_string(code);
}

const char* StatusMeaning(std::uint8_t status) {
  switch (status) {
    case STATUS_SUCCESS: return "success";
    case STATUS_FAILURE: return "failure";
    default: return nullptr;
  }
}

}  // namespace protocol
