// SPDX-License-Identifier: MIT
#pragma once
// The one table of the speeds a serial line can be set to: every rate the
// terminal interface names, from 50 to 4,000,000 baud. The opening of a line,
// the Windows-shaped settings and the argument checks of the tools all ask
// this table, so a speed a command line accepts is one the line can take.

#include <optional>
#include <string>

#include <termios.h>

namespace posix {

// The speed of a line when none is named: what the dialog, chronelctl and the
// simulator use.
constexpr unsigned DEFAULT_LINE_BAUD = 115200;

// The terminal code of `baud` bits per second, or nullopt when the table has
// no such speed.
std::optional<speed_t> LineSpeedOf(unsigned baud);

// The bits per second of a terminal speed code; 0 for a code not in the table.
unsigned BaudOfLineSpeed(speed_t speed);

// Every speed of the table, in bits per second, for messages:
// "50, 75, 110, ..., 4000000".
std::string LineSpeedsText();

}  // namespace posix
