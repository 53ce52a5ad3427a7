# SPDX-License-Identifier: MIT
# fish completion for chronelctl: its commands and options, the values of
# --format, the local addresses for --from (from `chronelctl adapters`),
# serial device paths for --serial, and CSV plans for apply. The commands and
# options come from the program being completed (`chronelctl __complete`).

# The VALUES field of an option of COMMAND (or of those before any command)
# in the program's table; fails for an option the program does not have.
function __chronelctl_values --argument-names command option
    for line in $argv[3..-1]
        set -l field (string split \t -- $line)
        if test "$field[1]" = option; and test "$field[3]" = "$option"; and contains -- "$field[2]" - "$command"
            echo $field[4]
            return 0
        end
    end
    return 1
end

# The IPv4 addresses of this machine and their interfaces, as `chronelctl
# adapters` lists them: what --from takes.
function __chronelctl_addresses --argument-names program
    $program adapters --format csv 2>/dev/null |
        awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "address") a = i; if ($i == "interface") n = i }; next }
                 a { print $a } n && !seen[$n]++ { print $n }'
end

# Serial lines: on-board and USB adapters, and ptys (chronel-device --pty).
function __chronelctl_serial_paths
    for path in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/serial/by-id/* /dev/pts/*
        if test -c $path; and not test $path = /dev/pts/ptmx
            echo $path
        end
    end
end

# What the value of OPTION may be.
function __chronelctl_option_values --argument-names program option values current
    switch $option
        case --from
            __chronelctl_addresses $program
        case --serial
            __chronelctl_serial_paths
        case --report
            __fish_complete_path $current
        case '*'
            test "$values" != '*'; and string split , -- $values
    end
end

function __chronelctl_candidates
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l program $tokens[1]
    command -q $program; or return
    set -l table ($program __complete 2>/dev/null)
    or return

    # The command is the first word that is neither an option nor its value.
    set -l command ""
    set -l i 2
    while test $i -le (count $tokens)
        set -l token $tokens[$i]
        if not string match -q -- '-*' $token
            set command $token
            break
        end
        set -l values (__chronelctl_values "" $token $table)
        if not string match -q -- '*=*' $token; and test -n "$values"
            set i (math $i + 1)
        end
        set i (math $i + 1)
    end

    # --option=VALUE in one word.
    if string match -q -r -- '^--[^=]+=' $current
        set -l option (string split -m 1 = -- $current)[1]
        set -l values (__chronelctl_values "$command" $option $table)
        and test -n "$values"
        and for value in (__chronelctl_option_values $program $option $values '')
            echo $option=$value
        end
        return
    end
    if test (count $tokens) -ge 2; and string match -q -- '-*' $tokens[-1]
        set -l values (__chronelctl_values "$command" $tokens[-1] $table)
        if test -n "$values"
            __chronelctl_option_values $program $tokens[-1] $values $current
            return
        end
    end

    if string match -q -- '-*' $current
        # After a command, the options before commands are taken too (its own --help stands for theirs).
        for line in $table
            set -l field (string split \t -- $line)
            test "$field[1]" = option; or continue
            if test "$field[2]" = "$command"
                or begin
                    test "$field[2]" = -; and begin
                        test -z "$command"; or not contains -- $field[3] --help --version
                    end
                end
                printf '%s\t%s\n' $field[3] $field[5]
            end
        end
    else if test -z "$command"; or begin; test "$command" = help; and test "$tokens[-1]" = help; end
        for line in $table
            set -l field (string split \t -- $line)
            test "$field[1]" = command; and printf '%s\t%s\n' $field[2] $field[3]
        end
    else if contains -- (printf 'argument\t%s\tPLAN' $command) $table
        __fish_complete_suffix .csv
    end
end

complete -c chronelctl -f -a '(__chronelctl_candidates)'
