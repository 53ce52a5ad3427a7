#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs shellcheck at warning level over every shell script of the tree: the
# tracked and new files named *.sh or *.bash, and those whose first line
# starts them with sh or bash (.ci/run, for example).
#
#   scripts/shellcheck.sh          status 1 when shellcheck finds anything
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
cd "$(dirname "${BASH_SOURCE[0]}")/.."
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  "") ;;
  *) echo "shellcheck.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac

scripts=()
while IFS= read -r -d '' file; do
  [[ -f "$file" ]] || continue
  if [[ "$file" == *.sh || "$file" == *.bash ]] ||
     head -n 1 "$file" | grep -qE '^#!(/usr/bin/env |/bin/|/usr/bin/)(ba)?sh\b'; then
    scripts+=("$file")
  fi
done < <(git ls-files -z --cached --others --exclude-standard)

echo "shellcheck -S warning over ${#scripts[@]} scripts"
shellcheck -S warning -x "${scripts[@]}"
