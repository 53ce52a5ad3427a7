#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Chronel is under the MIT licence (LICENSE); every source file says so in
# its first lines with an SPDX identifier.
#
#   scripts/spdx.sh           adds the line to every source file that lacks it
#   scripts/spdx.sh --check   lists the source files without it; status 1 if any
#
# Source files: the tracked C++ files (*.cpp, *.h, *.h.in: "// ..."), CMake
# files, shell and Python scripts (CMakeLists.txt, *.cmake, *.cmake.in, *.sh, *.py, .ci/run:
# "# ..."). In a script the line goes after the "#!" line.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

readonly TAG="SPDX-License-Identifier: MIT"
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  -h|--help) usage; exit 0 ;;
  *) echo "spdx.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac

comment_for() {  # comment_for FILE: the comment leader of the file's language, or nothing
  case "$1" in
    *.cpp|*.h|*.h.in) echo "//" ;;
    CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.cmake.in|*.sh|*.py|.ci/run) echo "#" ;;
  esac
}

lacking=()
while IFS= read -r -d '' file; do
  leader=$(comment_for "$file")
  [[ -n "$leader" && -f "$file" ]] || continue
  head -n 3 "$file" | grep -qF "$TAG" && continue
  lacking+=("$file")
  ((check)) && continue
  if [[ "$(head -c 2 "$file")" == "#!" ]]; then
    sed -i "1a $leader $TAG" "$file"
  else
    sed -i "1i $leader $TAG" "$file"
  fi
done < <(git ls-files -z --cached --others --exclude-standard)

if ((check)); then
  if ((${#lacking[@]})); then
    echo "spdx.sh: these source files lack '$TAG' in their first lines (scripts/spdx.sh adds it):" >&2
    printf '  %s\n' "${lacking[@]}" >&2
    exit 1
  fi
  exit 0
fi
((${#lacking[@]} == 0)) || echo "spdx.sh: added the identifier to ${#lacking[@]} files"
