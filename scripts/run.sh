#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The run command: installs what is missing, builds Chronel and opens it.
#
#   scripts/run.sh              open Chronel on this display
#   scripts/run.sh --lab        first bring up the lab network with three
#                               simulated devices (needs root), then open
#                               Chronel inside it, where Search finds them
#   scripts/run.sh --tour       run the scripted tour instead of the window
#   scripts/run.sh --out DIR    where the tour saves its screenshots
#                               (default build/tour in the source folder)
#
# Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) the session is the
# scripted tour: the real dialog, offscreen, in the lab (Refresh, Search,
# choose a device, Connect, Query, each Submit, Factory Reset answered Yes,
# Close), one screenshot per step and a line saying what each step showed.
# The tour presses Search and Connect only inside the lab; as a user who
# cannot build the lab (not root) it shows just the steps that need no network.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
root="$(dirname "$(dirname "$script")")"

lab=0
tour=0
out=""
while (($#)); do
  case "$1" in
    --lab) lab=1; shift ;;
    --tour) tour=1; shift ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
done
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] || tour=1
is_root=0
[[ "$(id -u)" -eq 0 ]] && is_root=1

# Everything that can refuse does so before anything is installed, built or deleted.
if ((lab && !is_root)); then
  echo "run.sh: --lab needs root (the lab creates network namespaces); run it as root." >&2
  exit 77
fi
if ((tour)); then
  # --out is taken from the folder the command was started in.
  out="${out:-$root/build/tour}"
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
fi
cd "$root"

scripts/install-deps.sh

# Everything (the program, its icons, the simulator, the tour, the library),
# so that `cmake --install build/release` finds every file it installs.
build="build/release"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A unity build: the same program, compiled faster (files batched into fewer compiler runs).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHRONEL_TESTS=OFF -DCMAKE_UNITY_BUILD=ON \
  ${launcher[@]+"${launcher[@]}"} >/dev/null
cmake --build "$build" -j"$(nproc)"

export CHRONEL_DEVICE_BIN="$root/$build/tools/device/chronel-device"
in_lab() {  # in_lab CMD...: CMD in the lab's host namespace, three devices answering
  local status=0
  tests/lab/lab.sh run --devices 3 -- "$@" || status=$?
  if ((status == 77)); then
    echo "run.sh: the lab network needs root (it creates network namespaces)." >&2
  fi
  return "$status"
}

if ((!tour)); then
  if ((lab)); then
    echo "Lab: this machine is 198.18.0.1; devices answer on 198.18.0.10, .11 and .12."
    in_lab "$root/$build/app/Chronel"
  else
    exec "$build/app/Chronel"
  fi
  exit
fi

# The tour, offscreen.
export QT_QPA_PLATFORM=offscreen
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  export XDG_RUNTIME_DIR
fi
rm -f "$out"/[0-9][0-9]-*.png
tour_bin="$root/$build/tools/tour/chronel-tour"

if ((is_root)); then
  echo "Tour in the lab: this machine is 198.18.0.1; devices answer on 198.18.0.10, .11 and .12."
  in_lab "$tour_bin" --out "$out" --devices 3
else
  echo "Not root, so no lab network: Search and Connect are left out, as they"
  echo "must never run outside the lab. Run as root for the whole tour."
  "$tour_bin" --offline --out "$out"
fi
