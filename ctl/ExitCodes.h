// SPDX-License-Identifier: MIT
#pragma once
// chronelctl's exit statuses, defined once; the help text and the man page
// print EXIT_STATUS_TEXT.

namespace ctl {

constexpr int EXIT_ALL_DONE = 0;       // every device asked did what was asked
constexpr int EXIT_SOME_FAILED = 1;    // some device did not answer, refused, or differs
constexpr int EXIT_BAD_USAGE = 2;      // bad options or arguments; nothing was sent
constexpr int EXIT_NO_NETWORK = 3;     // no socket, no local address, or no serial line (or it went away)

constexpr const char* EXIT_STATUS_TEXT =
    "Exit status:\n"
    "  0  all done: every device asked answered and did what was asked\n"
    "  1  some devices failed: no answer, a failure status, a setting that differs,\n"
    "     a plan row not found, two devices that claim one address (search: also\n"
    "     no device answered; doctor: a check found a problem)\n"
    "  2  bad usage: unknown option, bad address, a value no device can take, a bad\n"
    "     plan line or range; nothing was sent\n"
    "  3  no network: no socket could be opened or bound (a --local-port below 1024\n"
    "     needs root or CAP_NET_BIND_SERVICE), no local IPv4 address, or the serial\n"
    "     line could not be opened or was disconnected\n";

}  // namespace ctl
