#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that the run and test commands leave no network service behind on
# this machine: nothing new listening in the machine's own namespace, and the
# system's SSH server not newly enabled. Services the machine already had are
# allowed; only what is new fails.
#
#   host-services.sh record FILE    write what listens now, and ssh's state
#   host-services.sh compare FILE   exit 1, saying what, if a listener or an
#                                   enabled SSH server is new since FILE
#
# A listener is its protocol, address and port (`ss -ltnup`). Ports in the
# system's ephemeral range are left out: the system picks those for a
# client's socket for the moment (a test's chronelctl, a DNS lookup), and a
# service listens on a port of its own. A new listener must still be there
# two seconds later to count, so a socket that was just closing does not.
set -euo pipefail

listeners() {
  local low high
  read -r low high </proc/sys/net/ipv4/ip_local_port_range
  ss -H -ltnup | awk -v low="$low" -v high="$high" '{
      port = $5; sub(/.*:/, "", port)
      if (port + 0 < low || port + 0 > high) print $1, $5
    }' | sort -u
}

ssh_state() { echo "ssh: $(systemctl is-enabled ssh 2>/dev/null || true)"; }

snapshot() { ssh_state; listeners; }

new_since() {  # new_since FILE: the lines of a snapshot now that FILE lacks
  comm -13 <(sort -u "$1") <(snapshot | sort -u)
}

case "${1:-}:${2:-}" in
  record:?*) snapshot >"$2" ;;
  compare:?*)
    new=$(new_since "$2")
    if [[ -n "$new" ]]; then
      sleep 2
      new=$(new_since "$2")
    fi
    problems=()
    while IFS= read -r line; do
      case "$line" in
        "") ;;
        "ssh: enabled"*) problems+=("the system's SSH server is now enabled ($(grep '^ssh:' "$2" || true) before)") ;;
        ssh:*) ;;  # not installed before, installed but not enabled now: allowed
        *) problems+=("new listener: $line") ;;
      esac
    done <<<"$new"
    if ((${#problems[@]})); then
      printf 'host-services: %s\n' "${problems[@]}" >&2
      echo "host-services: listening now:" >&2
      ss -ltnup >&2 || true
      exit 1
    fi
    ;;
  *)
    sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}" >&2
    exit 2
    ;;
esac
