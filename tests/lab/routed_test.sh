#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# chronelctl past the local segment, in the routed lab: two sites on the
# router (site 1 takes directed broadcasts, site 2 does not), a third two
# hops away, 5 devices each, an uplink that loses 10% and doubles 5% of its
# datagrams, and a site 1 link that doubles a fifth of them. Checks the
# impairments of two links that meet in the router, --subnet, --sweep (what
# it never sends to, and its progress line on a terminal), --repeat over the
# lossy uplink, and show, set, reset and apply across the routers; and that
# `lab.sh up` never touches a lab that is up.
#
#   routed_test.sh CHRONELCTL        (root; exit status 77 without the lab)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${1:-}" != --inside ]]; then
  ctl="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
  exec "$here/lab.sh" run --sites 2 --far --devices 5 --bc-forwarding 1 \
    --impair uplink="loss 10% duplicate 5%" --impair site1="loss 0% duplicate 20%" -- "$0" --inside "$ctl"
fi
ctl=$2
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect_devices() {  # expect_devices WHAT EXPECTED-LIST OUTPUT-CSV
  local found
  found=$(tail -n +2 <<<"$3" | cut -d, -f1 | sort -V | tr '\n' ' ')
  [[ "$found" == "$2" ]] && echo "ok: $1" || fail "$1: found '$found', expected '$2'"
}
site() { local k=$1; echo "198.19.$k.10 198.19.$k.11 198.19.$k.12 198.19.$k.13 198.19.$k.14 "; }
# A lossy uplink: every step may need a few more tries.
c() { "$ctl" --local-port 0 --retries 8 --timeout 200 "$@"; }

# A second `up` of the lab that is up (by its name, or by CHRONEL_LAB as the
# help suggests) refuses, and leaves the lab and its simulators alone.
refusal="lab.sh: lab $CHRONEL_LAB is already up; \`lab.sh down --name $CHRONEL_LAB\` first"
for again in "up" "up --name $CHRONEL_LAB --sites 1"; do
  status=0
  # shellcheck disable=SC2086  # the words of the command
  out=$("$here/lab.sh" $again 2>&1) || status=$?
  [[ $status -eq 1 && "$out" == "$refusal" ]] && echo "ok: lab.sh $again refuses a lab that is up" ||
    fail "lab.sh $again on a lab that is up: status $status: $out"
done
out=$(c show 198.19.1.10 --format csv || true)
[[ -z "$(ip netns list | grep -E "^$CHRONEL_LAB-(host|dev)( |$)")" ]] &&
  grep -q '^198.19.1.10,ok,' <<<"$out" && echo "ok: the lab that was up is as it was" ||
  fail "the lab changed after a second up: $(ip netns list | grep "^$CHRONEL_LAB-"); show: $out"
version=$("$ctl" --version | grep -oE '[0-9]+\.[0-9]+\.[0-9]+' | head -n 1)
[[ "$("$here/lab.sh" --version)" == "chronel-lab $version" ]] && echo "ok: lab.sh --version" ||
  fail "lab.sh --version: '$("$here/lab.sh" --version 2>&1)', chronelctl's version $version"

# The uplink and site 1's link meet in the router: each of its veth ends
# keeps rules of its own, and a datagram is only ever doubled onto the link
# it was on.
"$here/lab.sh" exec router nft list ruleset | awk '
  /type filter hook (ingress|egress)/ { device = ""; if (match($0, /device "[^"]+"/)) device = substr($0, RSTART + 8, RLENGTH - 9); else bad = 1 }
  /dup to/ { match($0, /dup to "[^"]+"/); if (substr($0, RSTART + 8, RLENGTH - 9) != device) bad = 1 }
  END { exit bad }' && echo "ok: two impaired links in one router keep their own rules" ||
  fail "the router's impairment rules mix its links: $("$here/lab.sh" exec router nft list ruleset)"

expect_devices "--subnet into a site whose router forwards directed broadcasts" "$(site 1)" \
  "$(c search --subnet 198.19.1.0/24 --repeat 8 --wait 1600 --format csv)"
status=0
out=$(c search --subnet 198.19.2.0/24 --repeat 3 --wait 600 --format csv 2>/dev/null) || status=$?
[[ $status -eq 1 && $(wc -l <<<"$out") -eq 1 ]] && echo "ok: no answer from a site whose router drops them" ||
  fail "site 2 answered a directed broadcast (status $status): $out"
expect_devices "--sweep of the site two hops away" "$(site 3)" \
  "$(c search --sweep 198.19.3.0/24 --rate 5000 --wait 1200 --format csv)"

# A sweep of the controller's own subnet: never its own address, the
# network or the broadcast address, and each address at most 1 + retries times.
trace=$("$ctl" --local-port 0 --retries 1 --trace search --sweep 198.19.0.0/24 --rate 5000 --wait 200 2>&1 >/dev/null || true)
grep -qE -- '-> 198\.19\.0\.(0|1|255):23 ' <<<"$trace" && fail "the sweep sent to its own, the network or the broadcast address"
sent=$(grep -c -- '-> 198\.19\.0\.' <<<"$trace" || true)
[[ $sent -eq $((253 * 2)) ]] && echo "ok: sweep of 253 silent hosts, twice each" || fail "sweep sent $sent datagrams, not 506"

# On a terminal a sweep shows how far it has got, and the line is wiped
# when the search ends, also when --expect ends it before the last round.
screen=$(script -qec "$(printf %q "$ctl") --local-port 0 search --sweep 198.19.3.0/24 --rate 200 --expect 1 --format csv >/dev/null" /dev/null || true)
[[ "$screen" =~ searching:\ (round\ [0-9]+\ of\ [0-9]+,\ )?[0-9]+\ of\ [0-9]+\ addresses ]] && echo "ok: a sweep's progress line on a terminal" ||
  fail "no progress line on a terminal: $(od -c <<<"$screen" | head -5)"
[[ "${screen##*searching}" == *$'\r\e[K'* ]] && echo "ok: the progress line is wiped when --expect ends the sweep" ||
  fail "the progress line was left on the terminal: $(od -c <<<"searching${screen##*searching}" | head -3)"

out=$(c show 198.19.3.12 198.19.2.11 --format csv)
grep -q '^198.19.3.12,ok,static,198.19.3.12,255.255.255.0,198.19.3.1,' <<<"$out" &&
  grep -q '^198.19.2.11,ok,' <<<"$out" && echo "ok: show across one and two router hops" || fail "show: $out"
out=$(c set 198.19.3.12 --gateway 198.19.3.254 --verify --format csv)
grep -q '^198.19.3.12,gateway,198.19.3.254,success,holds,' <<<"$out" && echo "ok: set --verify two hops away" ||
  fail "set: $out"
out=$(c reset 198.19.3.12 --yes --format csv)
grep -q '^198.19.3.12,success' <<<"$out" && echo "ok: reset two hops away" || fail "reset: $out"

plan=$(mktemp)
trap 'rm -f "$plan"' EXIT
printf 'device,mode,ip,mask,gateway\n02:00:C6:13:03:0B,,,,198.19.3.253\n198.19.1.14,dhcp,,,\n' >"$plan"
out=$(c apply "$plan" --sweep 198.19.1.0/24 --rate 5000 --wait 1200 --format csv || true)
grep -q '^3,198.19.1.14,198.19.1.14,done,' <<<"$out" && grep -q '^2,02:00:C6:13:03:0B,,not found,' <<<"$out" &&
  echo "ok: apply finds only what the sweep reached" || fail "apply over one site: $out"
out=$(c apply "$plan" --sweep 198.19.3.0/24 --rate 5000 --wait 1200 --format csv || true)
grep -q '^2,02:00:C6:13:03:0B,198.19.3.11,done,' <<<"$out" && echo "ok: apply by MAC two hops away" ||
  fail "apply two hops away: $out"
out=$(c apply "$plan" --sweep 198.19.3.0/24 --rate 5000 --wait 1200 --format csv || true)
grep -q '^2,02:00:C6:13:03:0B,198.19.3.11,unchanged' <<<"$out" && echo "ok: the second apply changes nothing" ||
  fail "second apply: $out"

((failures == 0)) && echo "routed lab: all passed" || exit 1
