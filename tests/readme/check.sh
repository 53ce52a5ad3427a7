#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the commands of the README and of docs/*.md as a new user would, in
# the forms that end by themselves on a machine without a display: the run
# command (the tour), the simulator on a pty, the lab with the programs the
# run command built, chronelctl in the one-segment and the routed lab, an
# install from source, and, as a user who is not root, the refusals that must
# come before anything is built. As root the lab commands run too; nothing
# here sends a packet outside 127.0.0.1 or the lab's namespaces.
#
# First it checks the documents themselves: every command below is still
# written, as it is run, in the document that shows it, and every relative
# link of the README and of docs/*.md leads to a file and a heading that
# exist. Around the run command, and around the whole check, it shows that
# no network service was left behind (host-services.sh beside this script).
#
#   tests/readme/check.sh              from anywhere; uses build/release like the README
#   tests/readme/check.sh --docs-only  only the checks of the documents (no build)
#
# CHRONEL_HOST_BASELINE=FILE, written by `host-services.sh record FILE`
# before the test command installed anything, is compared with at the end too.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/readme"

docs_only=0
case "${1:-}" in
  --docs-only) docs_only=1 ;;
  "") ;;
  -h|--help) sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; exit 0 ;;
  *) echo "check.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac

step() { echo "--- $*"; }
fail() { echo "readme check: $*" >&2; exit 1; }

# --- the documents -------------------------------------------------------
# Each entry: the document, then a command exactly as it shows it (a line
# continued with a backslash counts as one line). The runs below use these.
documented=(
  "README.md|scripts/run.sh     # installs what is missing, builds Chronel and runs it"
  "README.md|cmake --install build/release --prefix \"\$HOME/.local\""
  "README.md|build/release/tools/device/chronel-device --pty --device ip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E"
  "README.md|tests/lab/lab.sh run --devices 20 --log /tmp/devices.log -- build/release/app/Chronel"
  "README.md|name=\$(tests/lab/lab.sh up --devices 3)"
  "README.md|tests/lab/lab.sh exec --name \"\$name\" device build/release/tools/device/chronel-device --devices 198.18.0.10-198.18.0.12 --log - &"
  "README.md|tests/lab/lab.sh exec --name \"\$name\" host build/release/app/Chronel"
  "README.md|tests/lab/lab.sh down --name \"\$name\""
  "README.md|PATH=\"\$PWD/build/release/ctl:\$PATH\" tests/lab/lab.sh run --devices 3 --fault none,dev=198.18.0.12 --fault restart,dev=198.18.0.11 -- bash"
  "README.md|tests/lab/lab.sh run --sites 2 --far --devices 5 --bc-forwarding 1 --impair uplink=\"loss 10% duplicate 5%\" -- build/release/ctl/chronelctl search --subnet 198.19.1.0/24 --repeat 4"
  "README.md|tests/lab/lab.sh run --sites 2 --far --devices 5 -- build/release/ctl/chronelctl search --sweep 198.19.3.0/24 --rate 5000 --wait 1200"
  "docs/lab.md|tests/lab/lab.sh run --devices 3 --fault none,cmd=0x10 --fault fail --fault delay=800,dev=198.18.0.11 -- build/release/app/Chronel"
)
# The chronelctl examples of the README, run in order in its lab shell: the
# exit status each must end with; "=" when its standard output must be what
# the README shows under it ("-": the output changes from run to run, as the
# lab's MAC addresses do); and the command as the README shows it after "$ ".
readme_ctl_examples=(
  "0|-|chronelctl adapters"
  "0|=|chronelctl search --wait 500"
  "1|=|chronelctl show 198.18.0.10 198.18.0.12 --timeout 200"
  "0|=|chronelctl set 198.18.0.10 --mask 255.255.0.0 --gateway 198.18.0.254 --verify"
  "0|=|chronelctl set 198.18.0.11 --ip 198.18.0.51 --verify"
  "0|=|chronelctl reset 198.18.0.10 --yes"
  "1|=|chronelctl apply plan.csv --report report.json"
  "1|=|chronelctl apply plan.csv"
)
example_status() { echo "${1%%|*}"; }
example_compared() { local rest="${1#*|}"; [[ "${rest%%|*}" == "=" ]]; }
example_command() { local rest="${1#*|}"; echo "${rest#*|}"; }

# A document as one string per line, continued lines joined, runs of blanks as one.
flattened() { sed -e ':a' -e '/\\$/{N;s/\\\n[[:space:]]*/ /;ba' -e '}' "$root/$1" | tr -s ' \t' ' '; }

in_document() {  # in_document FILE TEXT
  flattened "$1" | grep -F -- "$(tr -s ' \t' ' ' <<<"$2")" >/dev/null ||
    fail "$1 no longer shows: $2 (change the document or this check)"
}

# Headings outside code blocks, as the anchors a renderer makes of them.
anchors() {
  awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

check_links() {  # check_links FILE: every relative link and picture leads to a file and heading
  local file="$1" dir target path anchor
  dir="$(dirname "$file")"
  while IFS= read -r target; do
    case "$target" in http://* | https://* | mailto:*) continue ;; esac
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    [[ -n "$path" ]] && path="$dir/$path" || path="$file"
    [[ -e "$path" ]] || fail "${file#"$root"/}: the link $target leads to no file"
    if [[ -n "$anchor" ]]; then
      anchors "$path" | grep -xF -- "$anchor" >/dev/null || fail "${file#"$root"/}: the link $target leads to no heading"
    fi
  done < <(awk '/^```/ { fenced = !fenced; next } !fenced' "$file" |
    grep -o -e '\](\([^)]*\))' -e 'src="[^"]*"' | sed -e 's/^](\(.*\))$/\1/' -e 's/^src="\(.*\)"$/\1/')
}

step "the documents show the commands this check runs, and their links lead somewhere"
for entry in "${documented[@]}"; do in_document "${entry%%|*}" "${entry#*|}"; done
for entry in "${readme_ctl_examples[@]}"; do in_document README.md "\$ $(example_command "$entry")"; done
for file in "$root"/README.md "$root"/docs/*.md; do check_links "$file"; done
if ((docs_only)); then
  echo "readme check: the documents show the commands, and their links lead somewhere"
  exit 0
fi

# --- the commands --------------------------------------------------------
work="$(mktemp -d)"
pty_pid=""
cleanup() {
  [[ -z "$pty_pid" ]] || kill "$pty_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
is_root=0
[[ "$(id -u)" -eq 0 ]] && is_root=1

step "scripts/run.sh --help, from another folder"
(cd "$work" && "$root/scripts/run.sh" --help | grep -- '--lab' >/dev/null) || fail "run.sh --help"

# The tree may sit where another user cannot reach it (a clone under /root):
# then that user could not start the script at all, and the step is skipped.
if ((is_root)) && id nobody >/dev/null 2>&1 &&
  su nobody -s /bin/bash -c "test -x '$root/scripts/run.sh'" 2>/dev/null; then
  step "scripts/run.sh --lab as a user who is not root refuses before building"
  marker="$work/out"
  status=0
  su nobody -s /bin/bash -c "cd /tmp && '$root/scripts/run.sh' --lab --out '$marker'" >/dev/null 2>&1 || status=$?
  ((status == 77)) || fail "run.sh --lab as nobody ended with $status, not 77"
  [[ ! -e "$marker" ]] || fail "run.sh --lab as nobody made its output folder before refusing"
elif ((is_root)); then
  step "skipped: the user nobody cannot reach $root, so it cannot run scripts/run.sh"
fi

cd "$root"
# --- no network service left behind: before the run command -------------
"$here/host-services.sh" record "$work/services-before-run"

step "scripts/run.sh (no display: the tour)"
env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh --out "$work/tour" | tail -n 3
ls "$work/tour"/01-*.png >/dev/null || fail "the tour saved no screenshot"

# --- no network service left behind: after the run command --------------
step "scripts/run.sh left no new listener and did not enable the SSH server"
"$here/host-services.sh" compare "$work/services-before-run" || fail "scripts/run.sh left a network service behind"

step "Chronel --version and --help from build/release"
build/release/app/Chronel --version
build/release/app/Chronel --help >/dev/null

step "the simulator on a pty (README: Serial mode)"
build/release/tools/device/chronel-device --pty --device ip=198.18.0.10,mode=dhcp,mac=00:1A:2B:3C:4D:5E >"$work/pty" &
pty_pid=$!
for _ in $(seq 50); do [[ -s "$work/pty" ]] && break; sleep 0.1; done
grep -q '^/dev/pts/' "$work/pty" || fail "chronel-device --pty printed no pty path"
kill "$pty_pid"; wait "$pty_pid" || true; pty_pid=""

# What the README shows under "$ COMMAND" (that command alone on its line, or
# with a comment), up to the next command, a blank line or the end of the
# block, without what goes to standard error.
readme_shows() {
  awk -v command="\$ $1" 'on && (/^\$ / || /^$/ || /^```/) { exit }
    on && !/^chronelctl: / { sub(/[ \t]+$/, ""); print }
    index($0, command) == 1 && substr($0, length(command) + 1) ~ /^[ \t]*(#.*)?$/ { on = 1 }' README.md
}

if ((is_root)); then
  step "tests/lab/lab.sh run ... -- build/release/app/Chronel (right after scripts/run.sh)"
  unset CHRONEL_DEVICE_BIN
  tests/lab/lab.sh run --devices 20 --log "$work/devices.log" -- build/release/app/Chronel --version
  step "the lab by hand"
  name=$(tests/lab/lab.sh up --devices 3)
  tests/lab/lab.sh exec --name "$name" device build/release/tools/device/chronel-device \
    --devices 198.18.0.10-198.18.0.12 --log - >"$work/lab-device.log" &
  tests/lab/lab.sh exec --name "$name" host build/release/app/Chronel --version
  tests/lab/lab.sh down --name "$name"
  wait || true
  step "misbehaving devices (docs/lab.md)"
  tests/lab/lab.sh run --devices 3 --fault none,cmd=0x10 --fault fail --fault delay=800,dev=198.18.0.11 \
    -- build/release/app/Chronel --version

  step "the README's chronelctl examples, in its lab shell"
  readme_shows "cat plan.csv" >"$work/plan.csv"
  [[ -s "$work/plan.csv" ]] || fail "the README shows no plan after '\$ cat plan.csv'"
  {
    echo "cd '$work'"
    echo 'expect() { local want=$1 status=0; shift; "$@" || status=$?;'
    echo '  ((status == want)) || { echo "readme check: $* ended with $status, not $want" >&2; exit 1; }; }'
    for i in "${!readme_ctl_examples[@]}"; do
      entry="${readme_ctl_examples[$i]}"
      echo "expect $(example_status "$entry") $(example_command "$entry") >out.$i"
    done
  } >"$work/examples.sh"
  PATH="$PWD/build/release/ctl:$PATH" tests/lab/lab.sh run --devices 3 --fault none,dev=198.18.0.12 --fault restart,dev=198.18.0.11 -- bash <"$work/examples.sh"
  for i in "${!readme_ctl_examples[@]}"; do
    entry="${readme_ctl_examples[$i]}"
    example_compared "$entry" || continue
    diff -u <(readme_shows "$(example_command "$entry")") <(sed 's/[ \t]*$//' "$work/out.$i") ||
      fail "$(example_command "$entry") printed something else than the README shows (diff above: - README, + now)"
  done

  step "devices on another subnet, in the routed lab (README)"
  tests/lab/lab.sh run --sites 2 --far --devices 5 --bc-forwarding 1 --impair uplink="loss 10% duplicate 5%" \
    -- build/release/ctl/chronelctl search --subnet 198.19.1.0/24 --repeat 4 >"$work/subnet.txt"
  grep -q '198\.19\.1\.10 ' "$work/subnet.txt" || fail "search --subnet in the routed lab listed no device of site 1"
  tests/lab/lab.sh run --sites 2 --far --devices 5 \
    -- build/release/ctl/chronelctl search --sweep 198.19.3.0/24 --rate 5000 --wait 1200 >"$work/sweep.txt"
  grep -q '198\.19\.3\.10 ' "$work/sweep.txt" || fail "search --sweep in the routed lab listed no device of the far site"
fi

step "cmake --install build/release into a folder of one's own"
cmake --install build/release --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/Chronel" --version
"$work/prefix/bin/chronelctl" --version
"$work/prefix/bin/chronel-device" --version
"$work/prefix/bin/chronel-lab" --help >/dev/null
for size in 16 32 48 256; do
  [[ -f "$work/prefix/share/icons/hicolor/${size}x${size}/apps/chronel.png" ]] || fail "icon ${size}px not installed"
done
[[ -f "$work/prefix/share/icons/hicolor/scalable/apps/chronel.svg" ]] || fail "scalable icon not installed"

# --- no network service left behind: after the whole check --------------
step "no new listener, and the SSH server not newly enabled, after the whole check"
"$here/host-services.sh" compare "$work/services-before-run" || fail "the check left a network service behind"
if [[ -n "${CHRONEL_HOST_BASELINE:-}" ]]; then
  "$here/host-services.sh" compare "$CHRONEL_HOST_BASELINE" ||
    fail "the test command left a network service behind (compared with $CHRONEL_HOST_BASELINE)"
fi
echo "readme check: the README's commands work as written"
