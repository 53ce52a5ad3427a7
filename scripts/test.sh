#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test of Chronel:
#   1. a normal build, all tests;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer, all tests;
#   3. ThreadSanitizer, the suites labelled "tsan" (transports, thread hand-offs);
#   4. the fuzz targets (clang, build/fuzz), a few seconds each over their seeds.
# Lab tests create network namespaces and need root; without it they skip.
# Beside the builds: every source file carries its licence identifier, the
# transport library exports only its public classes, a separate project
# builds against the installed library and runs a loopback round trip, and
# the Debian packages build and pass lintian without errors, and the README's
# commands work as written (tests/readme/check.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh --packaging

jobs="$(nproc)"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

suite() {  # suite NAME SANITIZER [ctest arguments...]
  local name="$1" sanitize="$2"
  shift 2
  echo "=== $name build ==="
  cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=Debug -DCHRONEL_SANITIZE="$sanitize" -DCHRONEL_BENCH=ON >/dev/null
  cmake --build "build/$name" -j"$jobs"
  echo "=== $name tests ==="
  (cd "build/$name" && ctest --output-on-failure -j"$jobs" "$@")
}

echo "=== licence identifiers ==="
scripts/spdx.sh --check

suite normal ""
echo "=== exported symbols ==="
scripts/check-symbols.sh build/normal/transport/libchronel_transport.so
echo "=== a project using the installed library ==="
tests/consumer/run.sh build/normal

suite asan address
suite tsan thread -L tsan
scripts/fuzz.sh --time 5 --no-coverage

echo "=== Debian packages ==="
scripts/package.sh
echo "=== the README's commands ==="
tests/readme/check.sh
echo "All test suites passed."
