#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fleet benchmark (not a test): 20 sites of 50 simulated devices, each
# behind its own jump host, commissioned through ansible-playbook at 5 and 20
# forks, a task per device and a plan per site; then the figures as a table.
# Needs root; takes the build's chronelctl and chronel-device (a Release
# build gives the figures the docs quote).
#
#   bench/fleet/run.sh [BUILD_DIR] [fleet_bench.py OPTIONS...]
#   e.g. bench/fleet/run.sh build/release --sites 3 --devices 5 --runs plan:3,device:3
#
# Whatever happens, nothing is left running: the lab's processes (simulators,
# the jump hosts' sshd) end with the lab, and the controller's (ansible-
# playbook, ssh masters) are ended here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build/normal"
if (( $# )) && [[ "$1" != -* ]]; then build="$(cd "$1" && pwd)"; shift; fi
chronelctl="$build/ctl/chronelctl"
device="$build/tools/device/chronel-device"
[[ -x "$chronelctl" && -x "$device" ]] ||
  { echo "run.sh: no chronelctl or chronel-device in $build; build them first" >&2; exit 2; }

name="fbn$$"
lab="$root/tests/lab/lab.sh"
results="$(mktemp --suffix=.json)"
cleanup() {
  local pid
  for pid in $(ip netns pids "$name-ctl" 2>/dev/null); do kill "$pid" 2>/dev/null || true; done
  "$lab" down --name "$name" || true
}
trap cleanup EXIT

echo "build: $build ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))," \
     "$(nproc) cores, $(uptime)"
status=0
python3 "$here/fleet_bench.py" --name "$name" --chronelctl "$chronelctl" --device "$device" \
  --results "$results" "$@" || status=$?
[[ ! -s "$results" ]] || python3 "$here/table.py" "$results"
echo "figures kept in $results; $(uptime)"
exit "$status"
