#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shell completions of chronelctl against the chronelctl of this build:
# bash from a table of command lines and what a Tab must offer; fish from a
# few lines; zsh by loading its file. A pty of chronel-device stands for a
# serial line.
#
#   completion_test.sh CHRONELCTL CHRONEL_DEVICE COMPLETION_FOLDER
set -uo pipefail

ctl=$1 simulator=$2 folder=$3
work=$(mktemp -d)
simulator_pid=""
cleanup() {
  [[ -n $simulator_pid ]] && kill "$simulator_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# chronelctl as the shells find it by name.
mkdir "$work/bin"
ln -s "$ctl" "$work/bin/chronelctl"
export PATH="$work/bin:$PATH"

# Fixtures: a folder with a plan, another file and a subfolder; a pty.
mkdir -p "$work/plans/old"
touch "$work/plans/plan.csv" "$work/plans/notes.txt"
coproc SIMULATOR { exec "$simulator" --pty; }
simulator_pid=$SIMULATOR_PID
read -r -t 10 pty <&"${SIMULATOR[0]}" || { echo "chronel-device --pty printed no path"; exit 1; }
# --from takes an address or an interface.
addresses=$(chronelctl adapters --format csv 2>/dev/null | awk -F, 'NR > 1 { print $1; print $2 }' | sort -u | tr '\n' ' ')

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# bash ------------------------------------------------------------------------
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$folder/chronelctl.bash"

# What Tab offers at the end of LINE, sorted, on one line. The line is cut
# into words as bash does (a blank ends a word, = is a word of its own).
offered() {
  local line=$1
  local split=${line//=/ = }
  read -ra COMP_WORDS <<<"$split"
  [[ $line == *" " || -z $line ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _chronelctl chronelctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' '
}

# line | what Tab must offer (exactly, sorted) | or "has:WORD": among what it offers
cases=(
  "chronelctl |adapters apply doctor help reset search set show "
  "chronelctl help s|search set show "
  "chronelctl se|search set "
  "chronelctl --timeout 200 s|search set show "
  "chronelctl --|--help --in-flight --local-port --max-timeout --min-timeout --port --retries --timeout --trace --version "
  "chronelctl search --|--all --details --expect --format --from --help --in-flight --local-port --max-timeout --min-timeout --port --rate --repeat --retries --subnet --sweep --timeout --trace --wait "
  "chronelctl reset --y|--yes "
  "chronelctl set 198.18.0.10 --d|--dhcp "
  "chronelctl show --format |csv json table "
  "chronelctl doctor --format j|json "
  "chronelctl adapters --format=c|csv "
  "chronelctl --timeout |"
  "chronelctl set --ip |"
  "chronelctl search --from |$addresses"
  "chronelctl show --serial /dev/pts/|has:$pty"
  "chronelctl apply $work/plans/|$work/plans/old $work/plans/plan.csv "
  "chronelctl apply --dry-run $work/plans/p|$work/plans/plan.csv "
  "chronelctl apply plan.csv --report $work/plans/n|$work/plans/notes.txt "
)
# check SHELL OFFERED ENTRY...: each "line|want" entry against what the
# function OFFERED gives for its line.
check() {
  local shell=$1 offer=$2 entry line want got
  shift 2
  for entry in "$@"; do
    line=${entry%%|*}
    want=${entry#*|}
    got=$("$offer" "$line")
    if [[ $want == has:* ]]; then
      [[ " $got" == *" ${want#has:} "* ]] || fail "$shell: '$line' offers '$got', without ${want#has:}"
    elif [[ $got != "$want" ]]; then
      fail "$shell: '$line' offers '$got', not '$want'"
    fi
  done
}
check bash offered "${cases[@]}"

# fish ------------------------------------------------------------------------
# `complete -C LINE` prints what Tab offers, one "word<TAB>description" a line.
fish_offered() {
  fish --no-config -c "source '$folder/chronelctl.fish'; complete -C '$1'" 2>&1 | cut -f1 | sort | tr '\n' ' '
}
fish_cases=(
  "chronelctl se|search set "
  "chronelctl help a|adapters apply "
  "chronelctl show --format |csv json table "
  "chronelctl reset --y|--yes "
  "chronelctl search --from |$addresses"
  "chronelctl apply $work/plans/p|$work/plans/plan.csv "
)
check fish fish_offered "${fish_cases[@]}"

# zsh -------------------------------------------------------------------------
# Loaded as zsh loads a completion: from fpath, after compinit.
zsh_output=$(zsh -f -c "fpath=('$folder' \$fpath); autoload -Uz compinit; compinit -u -d '$work/zcompdump';
  autoload -Uz +X _chronelctl && print loaded" 2>&1)
[[ $zsh_output == loaded ]] || fail "zsh: _chronelctl does not load: $zsh_output"

((failures == 0)) || { echo "$failures failures"; exit 1; }
echo "all completions as expected"
