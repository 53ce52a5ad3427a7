#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's commands as a new user would, in the forms that end by
# themselves on a machine without a display: the run command (the tour), the
# lab with the program the run command built, the simulator on a pty, an
# install from source, and, as a user who is not root, the refusals that must
# come before anything is built. As root the lab commands run too; nothing
# here sends a packet outside 127.0.0.1 or the lab's namespaces.
#
#   tests/readme/check.sh        from anywhere; uses build/release like the README
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
pty_pid=""
cleanup() {
  [[ -z "$pty_pid" ]] || kill "$pty_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "--- $*"; }
fail() { echo "readme check: $*" >&2; exit 1; }
is_root=0
[[ "$(id -u)" -eq 0 ]] && is_root=1

step "scripts/run.sh --help, from another folder"
(cd "$work" && "$root/scripts/run.sh" --help | grep -q -- '--lab') || fail "run.sh --help"

# The tree may sit where another user cannot reach it (a clone under /root):
# then that user could not start the script at all, and the step is skipped.
if ((is_root)) && id nobody >/dev/null 2>&1 &&
  su nobody -s /bin/bash -c "test -x '$root/scripts/run.sh'" 2>/dev/null; then
  step "scripts/run.sh --lab as a user who is not root refuses before building"
  marker="$work/out"
  status=0
  su nobody -s /bin/bash -c "cd /tmp && '$root/scripts/run.sh' --lab --out '$marker'" >/dev/null 2>&1 || status=$?
  ((status == 77)) || fail "run.sh --lab as nobody ended with $status, not 77"
  [[ ! -e "$marker" ]] || fail "run.sh --lab as nobody made its output folder before refusing"
elif ((is_root)); then
  step "skipped: the user nobody cannot reach $root, so it cannot run scripts/run.sh"
fi

cd "$root"
step "scripts/run.sh (no display: the tour)"
env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh --out "$work/tour" | tail -n 3
ls "$work/tour"/01-*.png >/dev/null || fail "the tour saved no screenshot"

step "Chronel --version and --help from build/release"
build/release/app/Chronel --version
build/release/app/Chronel --help >/dev/null

step "the simulator on a pty (README: Serial mode)"
build/release/tools/device/chronel-device --pty --device ip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E >"$work/pty" &
pty_pid=$!
for _ in $(seq 50); do [[ -s "$work/pty" ]] && break; sleep 0.1; done
grep -q '^/dev/pts/' "$work/pty" || fail "chronel-device --pty printed no pty path"
kill "$pty_pid"; wait "$pty_pid" || true; pty_pid=""

if ((is_root)); then
  step "tests/lab/lab.sh run ... -- build/release/app/Chronel (right after scripts/run.sh)"
  unset CHRONEL_DEVICE_BIN
  tests/lab/lab.sh run --devices 20 --log "$work/devices.log" -- build/release/app/Chronel --version
  step "the lab by hand"
  name=$(tests/lab/lab.sh up --devices 3)
  tests/lab/lab.sh exec --name "$name" device build/release/tools/device/chronel-device \
    --devices 198.18.0.10-198.18.0.12 --log - >"$work/lab-device.log" &
  tests/lab/lab.sh exec --name "$name" host build/release/app/Chronel --version
  tests/lab/lab.sh down --name "$name"
  wait || true
fi

step "cmake --install build/release into a folder of one's own"
cmake --install build/release --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/Chronel" --version
"$work/prefix/bin/chronel-device" --version
"$work/prefix/bin/chronel-lab" --help >/dev/null
for size in 16 32 48 256; do
  [[ -f "$work/prefix/share/icons/hicolor/${size}x${size}/apps/chronel.png" ]] || fail "icon ${size}px not installed"
done
[[ -f "$work/prefix/share/icons/hicolor/scalable/apps/chronel.svg" ]] || fail "scalable icon not installed"
echo "readme check: the README's commands work as written"
