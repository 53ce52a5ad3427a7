// SPDX-License-Identifier: MIT
#pragma once
// Text that came from a file, a device or an argument, made safe to show on
// a terminal: every control character (C0, DEL, and C1 written as UTF-8) and
// every byte that is not part of valid UTF-8 is written as \xNN, so an ESC
// or BEL in a plan's cell can neither move the cursor nor ring the bell.
// Printable text, UTF-8 letters included, passes unchanged.

#include <string>
#include <string_view>

namespace ctl {

std::string TerminalText(std::string_view text);

}  // namespace ctl
