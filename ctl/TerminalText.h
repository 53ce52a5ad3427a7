// SPDX-License-Identifier: MIT
#pragma once
// Text that came from a file, a device or an argument, made safe to show on
// a terminal: every control character (C0, DEL, and C1 written as UTF-8) and
// every byte that is not part of valid UTF-8 is written as \xNN, so an ESC
// or BEL in a plan's cell can neither move the cursor nor ring the bell.
// An invisible character that changes how the text around it reads (a
// right-to-left override, a bidi isolate, a zero-width space or joiner, a
// line separator: Unicode's format characters) is written as \uNNNN (or
// \UNNNNNNNN), so a cell cannot show other text than it holds.
// Printable text, UTF-8 letters included, passes unchanged.

#include <string>
#include <string_view>

namespace ctl {

std::string TerminalText(std::string_view text);

}  // namespace ctl
