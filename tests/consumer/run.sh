#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Uses the transport library the way another project would, from its
# installed files alone: installs a Chronel build into a staging folder
# (DESTDIR), builds tests/consumer against it with find_package(Chronel) and
# with pkg-config, and runs the consumer's loopback round trip (127.0.0.1).
#
#   tests/consumer/run.sh BUILD_DIR     e.g. build/normal, already built
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:?usage: tests/consumer/run.sh BUILD_DIR}" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
prefix=/opt/chronel   # outside the default prefix, as an integrator might choose

echo "--- staged install of $build under $stage$prefix"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
installed="$stage$prefix"
for header in UDPComm.h SerialPort.h; do
  [[ -f "$installed/include/chronel/$header" ]] || { echo "consumer: include/chronel/$header not installed" >&2; exit 1; }
done
# The installed headers include nothing from the source tree.
if grep -rn '#include "' "$installed/include/chronel"; then
  echo "consumer: installed headers include project files by source path" >&2
  exit 1
fi

# Exactly the two public headers and what they include, nothing more: a
# header that nothing installed includes any longer leaves the package too.
while IFS= read -r header; do
  relative=${header#"$installed/include/"}
  case "$relative" in chronel/UDPComm.h | chronel/SerialPort.h) continue ;; esac
  if ! grep -rqF "#include <$relative>" "$installed/include/chronel"; then
    echo "consumer: $relative is installed but no public header includes it" >&2
    exit 1
  fi
done < <(find "$installed/include/chronel" -type f)

echo "--- find_package(Chronel)"
cmake -S "$root/tests/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$installed" >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
"$work/build/chronel-consumer"
"$work/build/chronel-consumer-members"

echo "--- pkg-config chronel-transport"
pc_dir=$(dirname "$(find "$installed" -name chronel-transport.pc | head -n 1)")
# pkg-config prints the flags as one line of words.
read -ra flags <<<"$(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs chronel-transport Qt6Core x11)"
libdir=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --variable=libdir chronel-transport)
c++ -std=c++20 -Wall -Werror -o "$work/pkgconfig-consumer" "$root/tests/consumer/LoopbackRoundTrip.cpp" \
  "${flags[@]}" -Wl,-rpath,"$libdir"
"$work/pkgconfig-consumer"
echo "consumer: the installed library works from its installed files alone"
