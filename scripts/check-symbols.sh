#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the dynamic symbols the transport library exports with the
# committed list transport/exported-symbols.txt, and fails on any difference:
# a change to the library's surface must be a visible diff of that list
# (docs/library.md says when it also needs a new SONAME). Everything else
# linked into the library (the platform layer, the comm layer, helpers) must
# stay hidden.
#
#   scripts/check-symbols.sh LIBRARY            e.g. build/normal/transport/libchronel_transport.so
#   scripts/check-symbols.sh --update LIBRARY   writes the list anew from LIBRARY
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
root="$(cd "$(dirname "$0")/.." && pwd)"
list="$root/transport/exported-symbols.txt"
update=0
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  --update) update=1; shift ;;
esac
library=${1:?usage: scripts/check-symbols.sh [--update] LIBRARY}
[[ -f "$library" ]] || { echo "check-symbols.sh: no such file: $library" >&2; exit 2; }

# Defined, exported symbols (undefined ones are what the library uses),
# demangled, one a line, in the C locale's order so the list diffs cleanly.
exported=$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | LC_ALL=C sort -u)

if ((update)); then
  printf '%s\n' "$exported" >"$list"
  echo "check-symbols.sh: wrote $(wc -l <"$list") symbols to ${list#"$root/"}"
  exit 0
fi

echo "Exported by $(basename "$library"): $(wc -l <<<"$exported") symbols"
if ! difference=$(diff -u --label "${list#"$root/"}" --label "$(basename "$library")" "$list" - <<<"$exported"); then
  echo "check-symbols.sh: the exported symbols differ from the committed list:" >&2
  printf '%s\n' "$difference" >&2
  echo "If the change is meant, run scripts/check-symbols.sh --update $library and commit the list" >&2
  echo "(docs/library.md says when the change also needs a new SONAME)." >&2
  exit 1
fi
echo "The exported symbols are those of the committed list."
