#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark command: installs what is missing, builds Chronel's benchmark
# programs (bench/) in a Release build, runs each one and prints its figures.
# Every program prints Chronel's figure beside its floor, measured in the
# same run, and the ratio.
#
#   scripts/bench.sh                  build, then run every benchmark program
#   scripts/bench.sh NAME...          run only these (e.g. chronel-bench-search)
#   scripts/bench.sh --no-build ...   run what is already built
#   scripts/bench.sh --build-only     build them and run nothing (the test
#                                     command does, so this build cannot
#                                     break unseen)
#
# The programs that need the lab network (the search over 500, 2,000 and
# 10,000 simulated devices) need root, as the lab does; without it they say
# they skipped and the others still run. Nothing leaves the machine: the
# benchmarks talk over 127.0.0.1, inside the lab's namespaces, or over ptys.
# The build folder is build/bench (Release, benchmarks and the test support
# they share); ccache is used when installed.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

build_dir="build/bench"
do_build=1
do_run=1
only=()
while (($#)); do
  case "$1" in
    --no-build) do_build=0; shift ;;
    --build-only) do_run=0; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "bench.sh: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    *) only+=("$1"); shift ;;
  esac
done

# The benchmark programs are the executables bench/CMakeLists.txt declares.
mapfile -t programs < <(sed -n 's/^[[:space:]]*add_executable(\([A-Za-z0-9_-]*\).*/\1/p' bench/CMakeLists.txt)
if ((${#only[@]})); then programs=("${only[@]}"); fi

if ((do_build)); then
  scripts/install-deps.sh --tests
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DCHRONEL_BENCH=ON -DCHRONEL_TESTS=ON \
    ${launcher[@]+"${launcher[@]}"} >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target "${programs[@]}"
fi
((do_run)) || exit 0

if [[ "$(id -u)" -ne 0 ]]; then
  echo "bench.sh: not root: the benchmarks that need the lab network (the search) will skip;" \
       "run as root for every figure." >&2
fi
echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
     "load average $(cut -d' ' -f1-3 /proc/loadavg)"

# Qt wants a private runtime folder; a session without one gets a temporary one.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi

status=0
for program in "${programs[@]}"; do
  binary="$build_dir/bench/$program"
  if [[ ! -x "$binary" ]]; then
    echo "bench.sh: $program is not built in $build_dir" >&2
    status=1
    continue
  fi
  echo
  echo "=== $program ==="
  "$binary" || { echo "bench.sh: $program FAILED (exit $?)" >&2; status=1; }
done
exit "$status"
