#!/usr/bin/env bash
# Installs what is missing, builds Chronel and runs it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHRONEL_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
echo "Built: $(cd build/release && ls -d platform protocol transport 2>/dev/null | tr '\n' ' ')"
echo "The dialog is not built yet; the protocol and transport libraries are."
