# SPDX-License-Identifier: MIT
# bash completion for chronelctl: its commands and options, the values of
# --format, the local addresses and interfaces for --from (from `chronelctl adapters`),
# serial device paths for --serial, and CSV plans for apply. The commands and
# options come from the program being completed (`chronelctl __complete`), so
# they are always those it takes.

# The program's table: "command NAME DESC", "option COMMAND NAME VALUES DESC",
# "argument COMMAND NAME", separated by tabs (COMMAND "-": before any command).
_chronelctl_table() { "$1" __complete 2>/dev/null; }

# The VALUES field of OPTION for COMMAND (or before any command); fails for
# an option the program does not have.
_chronelctl_values() {
  local table=$1 command=$2 option=$3
  awk -F'\t' -v command="$command" -v option="$option" '
    $1 == "option" && ($2 == "-" || $2 == command) && $3 == option { print $4; found = 1; exit }
    END { exit !found }' <<<"$table"
}

# The IPv4 addresses of this machine and their interfaces, as `chronelctl
# adapters` lists them: what --from takes.
_chronelctl_addresses() {
  "$1" adapters --format csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "address") a = i; if ($i == "interface") n = i }; next }
             a { print $a } n && !seen[$n]++ { print $n }'
}

# Serial lines: on-board and USB adapters, and ptys (chronel-device --pty).
_chronelctl_serial_paths() {
  local path
  for path in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/* /dev/pts/[0-9]*; do
    [[ -c $path ]] && printf '%s\n' "$path"
  done
}

_chronelctl() {
  local cur prev words cword split
  _init_completion -s || return
  local program=${words[0]} table
  table=$(_chronelctl_table "$program") || return

  # The command is the first word that is neither an option nor its value.
  local command="" i values
  for ((i = 1; i < cword; i++)); do
    if [[ ${words[i]} == -* ]]; then
      if [[ ${words[i]} != *=* ]] && values=$(_chronelctl_values "$table" "" "${words[i]}") && [[ -n $values ]]; then
        ((i++))
      fi
    else
      command=${words[i]}
      break
    fi
  done

  if [[ $prev == -* ]] && values=$(_chronelctl_values "$table" "$command" "$prev") && [[ -n $values ]]; then
    case $prev in
      --from) mapfile -t COMPREPLY < <(compgen -W "$(_chronelctl_addresses "$program")" -- "$cur") ;;
      --serial) mapfile -t COMPREPLY < <(compgen -W "$(_chronelctl_serial_paths)" -- "$cur") ;;
      --report) _filedir ;;
      *) [[ $values != "*" ]] && mapfile -t COMPREPLY < <(compgen -W "${values//,/ }" -- "$cur") ;;
    esac
    return
  fi
  $split && return

  # After a command, the options before commands are taken too (its own --help stands for theirs).
  if [[ $cur == -* ]]; then
    local options
    options=$(awk -F'\t' -v command="$command" '
      $1 == "option" && ($2 == command || ($2 == "-" && (command == "" || ($3 != "--help" && $3 != "--version")))) { print $3 }' <<<"$table")
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ -z $command || ($command == help && $prev == help) ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(awk -F'\t' '$1 == "command" { print $2 }' <<<"$table")" -- "$cur")
  elif awk -F'\t' -v command="$command" '$1 == "argument" && $2 == command && $3 == "PLAN" { found = 1 } END { exit !found }' <<<"$table"; then
    _filedir csv
  fi
}
complete -F _chronelctl chronelctl
