# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the scripts of scripts/: `usage` prints the comment block at the
# top of the script that calls it (after its "#!" and licence lines), which is
# that script's help.
usage() { sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[1]}"; }
