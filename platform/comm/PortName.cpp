// SPDX-License-Identifier: MIT
#include <string_view>

#include "platform/comm/PortName.h"

namespace platform::comm {

// Drops a leading "\\.\" and looks the rest up as a COM name; if it is not one, the name is
// returned whole, prefix included.
std::string ResolvePortPath(const std::string& name) {
  std::string_view rest = name;
  if (rest.starts_with("\\\\.\\")) rest.remove_prefix(4);
  const std::optional<unsigned> number = posix::ComNumberOfName(rest);
  return number ? posix::DevicePathForCom(*number) : name;
}

}  // namespace platform::comm
