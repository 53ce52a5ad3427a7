#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lab: a private network of two Linux network namespaces in which the
# tool talks to simulated devices without a single packet reaching the
# machine's real interfaces.
#
#   +----------------------------+          +------------------------------------+
#   | namespace NAME-host        |          | namespace NAME-dev                 |
#   |  (the tool, the tests)     |   veth   |  (chronel-device)                  |
#   |                            |          |                                    |
#   |  lo                        |          |  lo                                |
#   |  lab0  198.18.0.1  -------------------- lab0  198.18.0.10, .11, .12 ...    |
#   |  default route -> lab0     |          |       one address per device       |
#   +----------------------------+          +------------------------------------+
#
# The host side has only lo and lab0, so a broadcast to 255.255.255.255 made
# there reaches the device side and nothing else. Up to 245 devices the link
# is 198.18.0.0/24; more devices run on into 198.18.1.x and up, and the link
# is then 198.18.0.0/16. The root namespace is never touched: both veth ends
# are created inside the lab's namespaces.
#
# Usage:
#   lab.sh up [--name NAME] [--devices N]      bring a lab up; prints NAME
#   lab.sh exec [--name NAME] host|device CMD...  run CMD in one side
#   lab.sh down [--name NAME]                  tear it down (quiet if absent)
#   lab.sh prune                               tear down labs left by test
#       processes that died (names "cht<pid>x<n>" whose pid is gone)
#   lab.sh run [--devices N] [SIMULATOR OPTIONS...] -- CMD...
#       one shot: up, chronel-device in the device side playing every device
#       (with the extra options, e.g. --log FILE --fault none,cmd=0x10), CMD
#       in the host side; the lab goes down when the script exits, whatever
#       happens. The exit status is CMD's.
#   lab.sh --help                              this text
# NAME defaults to $CHRONEL_LAB, or for up/run to "chr" plus this process id.
# The simulator is $CHRONEL_DEVICE_BIN, or else chronel-device beside CMD or
# in CMD's build tree (build/release/app/Chronel -> build/release/tools/
# device/chronel-device), beside this script, in this tree's build folders,
# or on PATH.
# Exit status 77: this machine cannot run the lab (not root, or no ip netns);
# 2: a bad command.
set -euo pipefail

readonly UNAVAILABLE=77
readonly HOST_ADDRESS=198.18.0.1
readonly FIRST_DEVICE=$(( (198 << 24) | (18 << 16) | 10 ))
readonly MAX_DEVICES=65000
readonly LINK=lab0
here="$(cd "$(dirname "$0")" && pwd)"

die() { echo "lab.sh: $*" >&2; exit 1; }

require_lab_support() {
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "lab.sh: the lab needs root (network namespaces); skipping" >&2
    exit "$UNAVAILABLE"
  fi
  if ! command -v ip >/dev/null || ! ip netns list >/dev/null 2>&1; then
    echo "lab.sh: 'ip netns' is not available here; skipping" >&2
    exit "$UNAVAILABLE"
  fi
}

dotted() {  # dotted VALUE: a 32-bit value as a dotted address
  local v=$1
  echo "$(( (v >> 24) & 255 )).$(( (v >> 16) & 255 )).$(( (v >> 8) & 255 )).$(( v & 255 ))"
}

device_address() { dotted $(( FIRST_DEVICE + $1 )); }

prefix_for() { if (( $1 <= 245 )); then echo 24; else echo 16; fi; }

# Polls (every 50 ms, up to 5 s) until CMD succeeds.
wait_for() {
  local tries=100
  until "$@" >/dev/null 2>&1; do
    (( --tries > 0 )) || return 1
    sleep 0.05
  done
}

link_up() { ip -n "$1" link show "$LINK" | grep -q LOWER_UP; }

lab_down() {
  local name=$1
  ip netns pids "$name-dev" 2>/dev/null | xargs -r kill 2>/dev/null || true
  ip netns del "$name-host" 2>/dev/null || true
  ip netns del "$name-dev" 2>/dev/null || true
}

lab_up() {
  local name=$1 devices=$2
  local host="$name-host" dev="$name-dev" prefix
  prefix=$(prefix_for "$devices")
  ip netns add "$host"
  ip netns add "$dev"
  ip -n "$host" link add "$LINK" type veth peer name "$LINK" netns "$dev"
  ip -n "$host" link set lo up
  ip -n "$dev" link set lo up
  ip -n "$host" addr add "$HOST_ADDRESS/$prefix" dev "$LINK"
  {
    local v
    for (( v = FIRST_DEVICE; v < FIRST_DEVICE + devices; v++ )); do
      echo "address add $(( v >> 24 )).$(( (v >> 16) & 255 )).$(( (v >> 8) & 255 )).$(( v & 255 ))/$prefix dev $LINK"
    done
  } | ip -n "$dev" -batch -
  ip -n "$host" link set "$LINK" up
  ip -n "$dev" link set "$LINK" up
  ip -n "$host" route add default dev "$LINK"
  wait_for link_up "$host" || die "the lab link did not come up"
  wait_for link_up "$dev" || die "the lab link did not come up"
  # Thousands of devices answering one broadcast reply at once; a known
  # neighbour spares those replies waiting (and being dropped) behind ARP.
  local mac
  mac=$(ip -n "$host" -o link show "$LINK" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
  ip -n "$dev" neigh replace "$HOST_ADDRESS" lladdr "$mac" dev "$LINK" nud permanent
}

# The simulator for `run`: $CHRONEL_DEVICE_BIN; else the one of the build
# tree that holds the given program (build/release/app/Chronel ->
# build/release/tools/device/chronel-device), or one beside it; else one
# beside this script (installed as chronel-lab); else a build folder of this
# source tree; else chronel-device on PATH.
find_simulator() {
  local program=${1:-} candidate dir
  if [[ -n "${CHRONEL_DEVICE_BIN:-}" ]]; then echo "$CHRONEL_DEVICE_BIN"; return; fi
  local candidates=()
  [[ -z "$program" || "$program" == */* ]] || program=$(command -v "$program" || true)
  if [[ "$program" == */* && -e "$program" ]]; then
    dir="$(cd "$(dirname "$program")" && pwd)"
    candidates+=("$dir/chronel-device")
    while [[ "$dir" != / ]]; do
      if [[ -f "$dir/CMakeCache.txt" ]]; then candidates+=("$dir/tools/device/chronel-device"); break; fi
      dir="$(dirname "$dir")"
    done
  fi
  candidates+=("$here/chronel-device")
  local root
  root="$(cd "$here/../.." && pwd)"
  candidates+=("$root"/build/release/tools/device/chronel-device "$root"/build/normal/tools/device/chronel-device
               "$root"/build*/tools/device/chronel-device "$root"/build/*/tools/device/chronel-device)
  for candidate in "${candidates[@]}"; do
    if [[ -x "$candidate" && -f "$candidate" ]]; then echo "$candidate"; return; fi
  done
  if candidate=$(command -v chronel-device); then echo "$candidate"; return; fi
  die "chronel-device not found beside $program, in its build tree, in this source tree's build folders or on PATH; build it or set CHRONEL_DEVICE_BIN"
}

# Parsing -------------------------------------------------------------------

usage() { sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "$0"; }
usage_error() { echo "lab.sh: $*; see --help" >&2; exit 2; }

command=${1:-}
[[ -n "$command" ]] || usage_error "usage: lab.sh up|exec|down|prune|run ..."
shift
if [[ "$command" == -h || "$command" == --help ]]; then usage; exit 0; fi
name=${CHRONEL_LAB:-}
devices=1
simulator_options=()
while (( $# )); do
  case "$1" in
    --name) name=${2:?--name needs a value}; shift 2 ;;
    --devices) devices=${2:?--devices needs a value}; shift 2 ;;
    --) shift; break ;;
    *)
      if [[ "$command" == run ]]; then simulator_options+=("$1"); shift
      else break; fi ;;
  esac
done
[[ "$devices" =~ ^[0-9]+$ ]] && (( devices >= 1 && devices <= MAX_DEVICES )) ||
  die "--devices must be 1 to $MAX_DEVICES"
[[ -z "$name" || "$name" =~ ^[A-Za-z0-9_]{1,20}$ ]] || die "bad lab name '$name'"

case "$command" in
  up)
    require_lab_support
    name=${name:-chr$$}
    trap 'lab_down "$name"' ERR  # a lab half up is not left behind
    lab_up "$name" "$devices"
    trap - ERR
    echo "$name"
    ;;
  exec)
    side=${1:-}
    shift || true
    [[ -n "$name" ]] || die "exec needs --name NAME (or CHRONEL_LAB)"
    [[ "$side" == host || "$side" == device ]] || die "exec needs host or device, then a command"
    (( $# )) || die "exec needs a command"
    ns="$name-host"
    [[ "$side" == device ]] && ns="$name-dev"
    exec ip netns exec "$ns" "$@"
    ;;
  down)
    require_lab_support
    [[ -n "$name" ]] || die "down needs --name NAME (or CHRONEL_LAB)"
    lab_down "$name"
    ;;
  prune)
    require_lab_support
    for ns in $(ip netns list | awk '{print $1}' | grep -E '^cht[0-9]+x[0-9]+-(host|dev)$' || true); do
      pid=${ns#cht}; pid=${pid%%x*}
      [[ -d /proc/$pid ]] || lab_down "${ns%-*}"
    done
    ;;
  run)
    require_lab_support
    (( $# )) || die "run needs -- and a command"
    name=${name:-chr$$}
    simulator=$(find_simulator "$1")
    output=$(mktemp)
    trap 'lab_down "$name"; rm -f "$output"' EXIT
    lab_up "$name" "$devices"
    last=$(device_address $(( devices - 1 )))
    ip netns exec "$name-dev" "$simulator" --devices "$(device_address 0)-$last" \
      ${simulator_options[@]+"${simulator_options[@]}"} >"$output" &
    simulator_pid=$!
    if ! wait_for grep -q '^listening on' "$output"; then
      kill "$simulator_pid" 2>/dev/null || true
      die "the simulator did not start"
    fi
    status=0
    CHRONEL_LAB="$name" ip netns exec "$name-host" "$@" || status=$?
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
    exit "$status"
    ;;
  *)
    usage_error "unknown command '$command' (up, exec, down, prune, run)"
    ;;
esac
