#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a command leaves no network service behind on this machine:
# nothing new listens in the machine's own network namespace (ss -ltnup), and
# no service or socket unit is newly enabled (systemctl, among them the ssh
# unit that installing openssh-server would enable; and the boot links of
# /etc/rc?.d on a machine without systemd). What runs inside the lab's
# namespaces is not seen, as it should not be; nor is a socket on a loopback
# address, which no other machine can reach (and tests open and close such
# sockets all the time).
#
#   scripts/check-no-new-services.sh -- CMD...     run CMD, then compare;
#                                                  CMD's status if it fails
#   scripts/check-no-new-services.sh snapshot FILE record the state in FILE
#   scripts/check-no-new-services.sh compare FILE  compare with FILE now
#
# Exit status 1 when something is new (listed on stderr); 2: a bad command.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"

# The machine's own namespace, also when called from inside the lab.
own_namespace() {
  local own
  own=$(readlink /proc/1/ns/net 2>/dev/null || true)
  if [[ -n "$own" && "$own" != "$(readlink /proc/self/ns/net)" ]]; then
    nsenter -t 1 -n "$@"
  else
    "$@"
  fi
}

# One line per fact, sorted: "listening PROTO ADDRESS:PORT PROGRAM",
# "unit UNIT enabled", "ssh is-enabled enabled" (only when it is), "boot-link LINK".
snapshot() {
  own_namespace ss -ltnupH |
    awk '$5 ~ /^(127\.|\[::1\]:|::1:)/ { next }
         { program = "-"; if (match($0, /users:\(\("[^"]+"/)) program = substr($0, RSTART + 9, RLENGTH - 10);
           print "listening", $1, $5, program }'
  if command -v systemctl >/dev/null; then
    systemctl list-unit-files --state=enabled --no-legend --type=service,socket 2>/dev/null |
      awk '{ print "unit", $1, "enabled" }'
    local ssh
    ssh=$(systemctl is-enabled ssh 2>/dev/null || true)
    [[ "$ssh" != enabled* ]] || echo "ssh is-enabled $ssh"
  fi
  local link
  for link in /etc/rc[2-5].d/S*; do [[ -e "$link" ]] && echo "boot-link $link"; done
  return 0
}

compare() {  # compare FILE: status 1 when something is new since FILE
  local new
  new=$(comm -13 "$1" <(snapshot | sort -u))
  if [[ -n "$new" ]]; then
    echo "check-no-new-services.sh: new since the snapshot:" >&2
    sed 's/^/  /' <<<"$new" >&2
    return 1
  fi
  echo "No new listening socket, enabled unit or boot link."
}

case "${1:-}" in
  snapshot) snapshot | sort -u >"${2:?snapshot needs a FILE}" ;;
  compare) compare "${2:?compare needs a FILE}" ;;
  --)
    shift
    (($#)) || { echo "check-no-new-services.sh: -- needs a command" >&2; exit 2; }
    before=$(mktemp)
    trap 'rm -f "$before"' EXIT
    snapshot | sort -u >"$before"
    "$@"
    compare "$before"
    ;;
  -h|--help) usage ;;
  *) echo "check-no-new-services.sh: unknown command '${1:-}' (see --help)" >&2; exit 2 ;;
esac
