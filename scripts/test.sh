#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test of Chronel:
#   1. a normal build, all tests;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer, all tests;
#   3. ThreadSanitizer, the suites labelled "tsan" (transports, thread hand-offs);
#      this build compiles only those suites' programs;
#   4. the fuzz targets (clang, build/fuzz), a few seconds each over their seeds.
# Lab tests create network namespaces and need root; without it they skip.
# Beside the builds: every source file carries its licence identifier; no
# shell script draws a shellcheck warning (scripts/shellcheck.sh); the
# Ansible collection passes its sanity test (ansible/run-sanity.sh, when the
# tree has it); the transport library exports only its public classes; a
# separate project builds against the library installed from the normal
# build and runs a loopback round trip; the benchmark programs build in
# Release as scripts/bench.sh builds them (not run); the Debian packages
# build and pass lintian without errors; and the README's commands work as
# written (tests/readme/check.sh).
#
#   scripts/test.sh           all of the above
#   scripts/test.sh --quick   the inner loop: the normal build and its tests
#                             without the lab (label "lab"), nothing else
#
# The test builds are unity builds, the test programs share one precompiled header
# of GoogleTest and Qt, and ccache serves every compile when it is installed.
# At the end, also after a failure, a table gives the time of each stage.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  -h|--help) usage; exit 0 ;;
  *) echo "test.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac

# --- stage times ---------------------------------------------------------
stage_names=()
stage_times=()
current_stage=""
current_start=0
run_start=$SECONDS

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

print_stage_times() {
  local status=$? i
  if [[ -n "$current_stage" ]]; then
    stage_names+=("$current_stage (failed)")
    stage_times+=($((SECONDS - current_start)))
  fi
  ((${#stage_names[@]})) || return "$status"
  echo
  echo "=== stage times ==="
  for i in "${!stage_names[@]}"; do
    printf '  %-36s %6s\n' "${stage_names[$i]}" "$(clock "${stage_times[$i]}")"
  done
  printf '  %-36s %6s\n' "total" "$(clock $((SECONDS - run_start)))"
  return "$status"
}
trap print_stage_times EXIT

stage() {  # stage NAME COMMAND...: runs COMMAND as one timed stage
  current_stage="$1"
  current_start=$SECONDS
  shift
  echo "=== $current_stage ==="
  "$@"
  stage_names+=("$current_stage")
  stage_times+=($((SECONDS - current_start)))
  current_stage=""
}

# --- builds --------------------------------------------------------------
jobs="$(nproc)"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # ccache caches what uses a precompiled header only with this sloppiness.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
fi

configure() {  # configure NAME SANITIZER [cmake options...]
  local name="$1" sanitize="$2"
  shift 2
  cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=Debug -DCHRONEL_SANITIZE="$sanitize" \
    -DCMAKE_UNITY_BUILD=ON -DCHRONEL_PCH=ON ${launcher[@]+"${launcher[@]}"} "$@" >/dev/null
}

run_tests() {  # run_tests NAME [ctest arguments...]
  local name="$1"
  shift
  (cd "build/$name" && ctest --output-on-failure -j"$jobs" "$@")
}

normal_build() {
  configure normal "" -DCHRONEL_BENCH=ON
  cmake --build build/normal -j"$jobs"
}

# The lab tests run beside each other, some with thousands of simulated
# devices, and the kernel's neighbour table is one for every namespace: at
# its default limit (1024 entries) a full table drops a datagram whose
# neighbour is not yet known, and a device that answered reads as silent.
# As root, raise the limit for the machine (never lowered).
raise_neighbour_limit() {
  local knob wanted=(8192 16384 32768) i=0
  for knob in gc_thresh1 gc_thresh2 gc_thresh3; do
    local path=/proc/sys/net/ipv4/neigh/default/$knob
    if [[ -w $path ]] && (($(<"$path") < wanted[i])); then echo "${wanted[i]}" >"$path"; fi
    i=$((i + 1))
  done
}
if [[ "$(id -u)" -eq 0 ]]; then raise_neighbour_limit; fi

# What listens, and whether the system's SSH server is enabled, before
# anything is installed: the README check compares with it at the end, so
# the whole test command is held to leaving no service behind.
mkdir -p build
tests/readme/host-services.sh record build/host-services-before
export CHRONEL_HOST_BASELINE="$root/build/host-services-before"
stage "install what is missing" scripts/install-deps.sh --packaging
stage "licence identifiers" scripts/spdx.sh --check
stage "shell scripts (shellcheck)" scripts/shellcheck.sh
stage "normal build" normal_build
if ((quick)); then
  stage "normal tests (no lab)" run_tests normal -LE lab
  echo "Quick tests passed (the lab, sanitizers, fuzzing, packages and README were not run)."
  exit 0
fi
stage "normal tests" run_tests normal
if [[ -x ansible/run-sanity.sh ]]; then
  stage "Ansible collection sanity" ansible/run-sanity.sh
fi
stage "exported symbols" scripts/check-symbols.sh build/normal/transport/libchronel_transport.so
# Installs the normal build just made; nothing is compiled again but the consumer.
stage "a project using the installed library" tests/consumer/run.sh build/normal

# The sanitizer builds leave out the benchmarks: the normal build compiles
# them, and no test runs them.
asan_build() {
  configure asan address -DCHRONEL_BENCH=OFF
  cmake --build build/asan -j"$jobs"
}
tsan_build() {
  configure tsan thread -DCHRONEL_BENCH=OFF
  cmake --build build/tsan -j"$jobs" --target chronel_tsan_tests
}
stage "ASan+UBSan build" asan_build
# The fleet test (label "fleet") runs once, in the normal build: its minutes
# go to ansible-playbook and ssh, and the chronelctl paths it drives are those
# of the ctl lab tests, which run here under the sanitizers.
stage "ASan+UBSan tests" run_tests asan -LE fleet
stage "TSan build (tsan suites)" tsan_build
stage "TSan tests" run_tests tsan -L tsan
stage "fuzz build and runs" scripts/fuzz.sh --time 5 --no-coverage
# Only the benchmark programs, in the Release build of the benchmark command
# (other flags, other warnings: -O3 inlines what Debug does not).
stage "benchmarks: Release build" scripts/bench.sh --build-only

stage "Debian packages" scripts/package.sh
stage "the README's commands" tests/readme/check.sh
echo "All test suites passed."
