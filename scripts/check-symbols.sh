#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists the dynamic symbols the transport library exports and fails on any
# that is not part of its public classes: CUDPComm and CSerialPort, and the
# platform classes of their interface, CWnd (the owner window) and CString.
# Everything else linked into the library (the platform layer, the comm
# layer, helpers) must stay hidden.
#
#   scripts/check-symbols.sh LIBRARY    e.g. build/normal/transport/libchronel_transport.so
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
esac
library=${1:?usage: scripts/check-symbols.sh LIBRARY}
[[ -f "$library" ]] || { echo "check-symbols.sh: no such file: $library" >&2; exit 2; }

readonly PUBLIC_CLASSES='CUDPComm|CSerialPort|CWnd|CString'
allowed="^((${PUBLIC_CLASSES})::|(vtable|typeinfo|typeinfo name) for (${PUBLIC_CLASSES})$)"

# Defined, exported symbols (undefined ones are what the library uses).
exported=$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | sort -u)
unexpected=$(grep -Ev "$allowed" <<<"$exported" || true)

echo "Exported by $(basename "$library"): $(wc -l <<<"$exported") symbols"
for class in ${PUBLIC_CLASSES//|/ }; do
  echo "  $class: $(grep -cE "^$class::|for $class\$" <<<"$exported" || true)"
done
if [[ -n "$unexpected" ]]; then
  echo "check-symbols.sh: exported but not part of the public classes:" >&2
  sed 's/^/  /' <<<"$unexpected" >&2
  exit 1
fi
echo "Only the public classes are exported."
