#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs Chronel's fuzz targets and reports what they reached.
#
#   scripts/fuzz.sh [--time SECONDS] [--only NAME] [--fresh] [--no-coverage]
#
# The targets (libFuzzer, clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# are built in build/fuzz; cmake/Fuzzing.cmake lists how, and build/fuzz/fuzzers.txt
# which targets there are. Each runs for --time seconds (default 60), starting
# from its seeds (written by the build from <folder>/fuzz/*Seeds.cpp into
# build/fuzz/seeds/NAME) and keeping the inputs it finds in
# build/fuzz/corpus/NAME, so a later run goes on from there (--fresh starts
# again from the seeds alone). A crash or a broken property stops the
# script with status 1; the input is kept in build/fuzz/artifacts/.
# Then a coverage build (build/fuzz-coverage) replays each target's corpus and
# prints the line coverage of the sources the target fuzzes (--no-coverage
# skips it). Last comes one line per target: inputs run, corpus, coverage.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

seconds=60 only="" fresh=0 coverage=1
while (($#)); do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --no-coverage) coverage=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "fuzz.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --tests
cxx="${CHRONEL_FUZZ_CXX:-clang++-14}"
profdata="${CHRONEL_LLVM_PROFDATA:-llvm-profdata-14}"
llvmcov="${CHRONEL_LLVM_COV:-llvm-cov-14}"
jobs="$(nproc)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

build() {  # build FOLDER [cmake options...]
  local folder="$1"
  shift
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DCHRONEL_FUZZ=ON -DCHRONEL_TESTS=OFF "$@" >/dev/null
  cmake --build "$folder" -j"$jobs" --target chronel_fuzzers
}

echo "=== fuzz build ==="
build build/fuzz -DCHRONEL_FUZZ_COVERAGE=OFF -DCMAKE_UNITY_BUILD=ON ${launcher[@]+"${launcher[@]}"}
mkdir -p build/fuzz/artifacts build/fuzz/logs

declare -A runs corpus_size line_coverage
names=()
while IFS=$'\t' read -r name seeds covers; do
  [[ -z "$only" || "$name" == "$only" ]] || continue
  names+=("$name")
  work="build/fuzz/corpus/$name"
  ((fresh)) && rm -rf "$work"
  mkdir -p "$work"
  log="build/fuzz/logs/$name.log"
  echo "=== fuzz $name: ${seconds}s from $(ls "$seeds" | wc -l) seeds ==="
  if ! "build/fuzz/fuzz/$name" "$work" "$seeds" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$name-" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz.sh: $name found a crash or a broken property; the input is in build/fuzz/artifacts/ (log: $log)" >&2
    exit 1
  fi
  runs[$name]="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  corpus_size[$name]="$(ls "$work" | wc -l)"
  line_coverage[$name]="-"
done <build/fuzz/fuzzers.txt
((${#names[@]})) || { echo "fuzz.sh: no fuzz target named '$only'" >&2; exit 2; }

if ((coverage)); then
  echo "=== coverage build ==="
  # Without ccache: it may record sources by relative paths, which the
  # report's list of covered sources would then not match.
  build build/fuzz-coverage -DCHRONEL_FUZZ_COVERAGE=ON -DCMAKE_CXX_COMPILER_LAUNCHER=
  mkdir -p build/fuzz-coverage/profiles
  while IFS=$'\t' read -r name seeds covers; do
    [[ " ${names[*]} " == *" $name "* ]] || continue
    binary="build/fuzz-coverage/fuzz/$name"
    profile="build/fuzz-coverage/profiles/$name"
    rm -f "$profile".profraw
    LLVM_PROFILE_FILE="$profile.profraw" "$binary" -runs=0 "build/fuzz/corpus/$name" "$seeds" \
      >"$profile.log" 2>&1
    "$profdata" merge -sparse "$profile.profraw" -o "$profile.profdata"
    IFS=';' read -r -a sources <<<"$covers"
    echo "=== coverage of $name (corpus replayed) ==="
    "$llvmcov" report "$binary" -instr-profile="$profile.profdata" "${sources[@]}" | tee "$profile.txt"
    # llvm-cov names the rows by what their paths do not share, so look for the file name.
    for source in "${sources[@]}"; do
      grep -qE "(^|/)$(basename "$source") " "$profile.txt" ||
        echo "fuzz.sh: $source is missing from the report; the total is not that of the listed sources" >&2
    done
    # The TOTAL row: regions, missed, cover, functions, missed, executed, lines, missed, cover, ...
    line_coverage[$name]="$(awk '$1 == "TOTAL" { print $10 " of " $8 " lines" }' "$profile.txt")"
  done <build/fuzz/fuzzers.txt
fi

echo "=== fuzz summary (${seconds}s per target) ==="
printf '%-20s %14s %8s  %s\n' target "inputs run" corpus "line coverage"
for name in "${names[@]}"; do
  printf '%-20s %14s %8s  %s\n' "$name" "${runs[$name]}" "${corpus_size[$name]}" "${line_coverage[$name]}"
done
