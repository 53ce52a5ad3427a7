#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The lab: a private network of Linux network namespaces in which the tool
# talks to simulated devices without a single packet reaching the machine's
# real interfaces. Two layouts.
#
# One segment (the default):
#
#   +----------------------------+          +------------------------------------+
#   | namespace NAME-host        |          | namespace NAME-dev                 |
#   |  (the tool, the tests)     |   veth   |  (chronel-device)                  |
#   |                            |          |                                    |
#   |  lo                        |          |  lo                                |
#   |  lab0  198.18.0.1  -------------------- lab0  198.18.0.10, .11, .12 ...    |
#   |  default route -> lab0     |          |       one address per device       |
#   +----------------------------+          +------------------------------------+
#
# The host side has only lo and lab0, so a broadcast to 255.255.255.255 made
# there reaches the device side and nothing else. Up to 245 devices the link
# is 198.18.0.0/24; more devices run on into 198.18.1.x and up, and the link
# is then 198.18.0.0/16.
#
# Routed (--sites N): a controller, a router and N site subnets, each its own
# segment; with --far one more site two router hops away.
#
#   NAME-ctl (controller)      NAME-rtr (router)             NAME-s1 (site 1)
#   lab0 198.19.0.1 --uplink-- uplink 198.19.0.254           lan: a bridge
#   default -> .254            site1  198.19.1.1 ---------- router  (port)
#                              site2  198.19.2.1 ---- ...   lan 198.19.1.10 ... devices
#                              ...                          jump    (port) --+
#                              hop 198.19.250.1                              |
#                                  |                        NAME-j1 (jump host, --jump)
#                                  |                        lab0 198.19.1.2 -+
#                              NAME-rtr2 (second router)    default -> 198.19.1.1
#                              hop 198.19.250.2
#                              siteF 198.19.F.1 ----------- NAME-sF, NAME-jF: the far
#                                                           site F = N+1, as above
#
# Site K is 198.19.K.0/24: its router at .1, its jump host at .2, its devices
# from .10 (up to 240 per site). Every site segment is a bridge in the site's
# namespace, so the jump host, the devices and the router share one
# broadcast domain. Routers forward directed broadcasts (198.19.K.255) only
# into the sites named by --bc-forwarding. The controller reaches every site
# through the router, and nothing else.
#
# Impairment (--impair [LINK=]SPEC, either layout): SPEC "loss P% duplicate
# Q%" drops P% of the datagrams in each direction of the link and doubles Q%
# of those it lets through, by nftables netdev rules on the egress of each of
# its veth ends; a copy is neither dropped nor doubled again. LINK is lab0
# (one segment), or uplink, hop, siteK, jumpK (routed: the jump host's own
# link, crossed by its ssh sessions and by its traffic with the site's
# devices); without it, lab0 or uplink.
# Late and reordered replies come from the simulator: --fault
# delay=MS,share=PERCENT.
#
# The root namespace is never touched: every veth end is created inside the
# lab's namespaces.
#
# Usage:
#   lab.sh up [--name NAME] [--devices N] [ROUTED...] [--impair [LINK=]SPEC]...
#       bring a lab up; prints NAME. ROUTED: --sites N [--far] [--jump]
#       [--bc-forwarding K,K...|all]; --devices is then per site (up to 240).
#       A NAME that is up is refused and left alone (run refuses it too)
#   lab.sh exec [--name NAME] SIDE CMD...  run CMD in one namespace; SIDE is
#       host or device (one segment); controller, router, router2, siteK or
#       jumpK (routed)
#   lab.sh down [--name NAME]                  tear it down (quiet if absent)
#   lab.sh prune                               tear down labs left by test
#       processes that died (names "cht<pid>x<n>" whose pid is gone)
#   lab.sh run [--devices N] [ROUTED...] [--impair ...] [SIMULATOR OPTIONS...] -- CMD...
#       one shot: up, chronel-device playing every device (one per site when
#       routed; with the extra options, e.g. --log FILE --fault none,cmd=0x10),
#       CMD in the host side (the controller when routed); the lab goes down
#       when the script exits, whatever happens. The exit status is CMD's.
#   lab.sh --help                              this text
#   lab.sh --version                           the version of Chronel it belongs to
# NAME defaults to $CHRONEL_LAB, or for up/run to "chr" plus this process id.
# The simulator is $CHRONEL_DEVICE_BIN, or else chronel-device beside CMD or
# in CMD's build tree (build/release/app/Chronel -> build/release/tools/
# device/chronel-device), beside this script, in this tree's build folders,
# or on PATH.
# Exit status 77: this machine cannot run the lab (not root, or no ip netns);
# 2: a bad command.
set -euo pipefail

readonly UNAVAILABLE=77
readonly HOST_ADDRESS=198.18.0.1
readonly FIRST_DEVICE=$(( (198 << 24) | (18 << 16) | 10 ))
readonly MAX_DEVICES=65000
readonly LINK=lab0
readonly ROUTED_NET=198.19         # the routed lab: 198.19.0.0/16
readonly HOP_SUBNET=250            # between the two routers
readonly FIRST_SITE_DEVICE=10      # site K's devices: 198.19.K.10 and up
readonly MAX_SITE_DEVICES=240
readonly MAX_SITES=200
here="$(cd "$(dirname "$0")" && pwd)"

die() { echo "lab.sh: $*" >&2; exit 1; }

require_lab_support() {
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "lab.sh: the lab needs root (network namespaces); skipping" >&2
    exit "$UNAVAILABLE"
  fi
  if ! command -v ip >/dev/null || ! ip netns list >/dev/null 2>&1; then
    echo "lab.sh: 'ip netns' is not available here; skipping" >&2
    exit "$UNAVAILABLE"
  fi
}

dotted() {  # dotted VALUE: a 32-bit value as a dotted address
  local v=$1
  echo "$(( (v >> 24) & 255 )).$(( (v >> 16) & 255 )).$(( (v >> 8) & 255 )).$(( v & 255 ))"
}

device_address() { dotted $(( FIRST_DEVICE + $1 )); }

prefix_for() { if (( $1 <= 245 )); then echo 24; else echo 16; fi; }

# Polls (every 50 ms, up to 5 s) until CMD succeeds.
wait_for() {
  local tries=100
  until "$@" >/dev/null 2>&1; do
    (( --tries > 0 )) || return 1
    sleep 0.05
  done
}

link_up() { ip -n "$1" link show "$LINK" | grep -q LOWER_UP; }

# Every namespace of lab NAME (one segment or routed).
lab_namespaces() {
  ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$1-(host|dev|ctl|rtr2?|s[0-9]+|j[0-9]+)\$" || true
}

lab_down() {
  local name=$1 ns
  # What runs in the lab (simulators, jump hosts' sshd) ends with it; the
  # tool's side is left alone, it may be the caller.
  for ns in $(lab_namespaces "$name"); do
    [[ "$ns" == "$name-host" || "$ns" == "$name-ctl" ]] && continue
    ip netns pids "$ns" 2>/dev/null | xargs -r kill 2>/dev/null || true
  done
  for ns in $(lab_namespaces "$name"); do ip netns del "$ns" 2>/dev/null || true; done
}

lab_up() {
  local name=$1 devices=$2
  local host="$name-host" dev="$name-dev" prefix
  prefix=$(prefix_for "$devices")
  ip netns add "$dev"
  ip -n "$host" link add "$LINK" type veth peer name "$LINK" netns "$dev"
  ip -n "$host" link set lo up
  ip -n "$dev" link set lo up
  ip -n "$host" addr add "$HOST_ADDRESS/$prefix" dev "$LINK"
  {
    local v
    for (( v = FIRST_DEVICE; v < FIRST_DEVICE + devices; v++ )); do
      echo "address add $(( v >> 24 )).$(( (v >> 16) & 255 )).$(( (v >> 8) & 255 )).$(( v & 255 ))/$prefix dev $LINK"
    done
  } | ip -n "$dev" -batch -
  ip -n "$host" link set "$LINK" up
  ip -n "$dev" link set "$LINK" up
  ip -n "$host" route add default dev "$LINK"
  wait_for link_up "$host" || die "the lab link did not come up"
  wait_for link_up "$dev" || die "the lab link did not come up"
  # Thousands of devices answering one broadcast reply at once; a known
  # neighbour spares those replies waiting (and being dropped) behind ARP.
  local mac
  mac=$(ip -n "$host" -o link show "$LINK" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
  ip -n "$dev" neigh replace "$HOST_ADDRESS" lladdr "$mac" dev "$LINK" nud permanent
}

add_namespace() {
  ip netns add "$1"
  ip -n "$1" link set lo up
}

# veth NS_A IF_A NS_B IF_B ADDRESS_A: a link between two namespaces, up.
veth() {
  ip -n "$1" link add "$2" type veth peer name "$4" netns "$3"
  [[ -z "${5:-}" ]] || ip -n "$1" addr add "$5" dev "$2"
  ip -n "$1" link set "$2" up
  ip -n "$3" link set "$4" up
}

router_up() {
  add_namespace "$1"
  ip netns exec "$1" sysctl -qw net.ipv4.ip_forward=1
}

# The kernel decides whether to forward a directed broadcast by the
# interface it came in on (bc_forwarding, with the namespace's own switch),
# not by the site it is for: so it is on for the controller's side, and a
# site that does not take them has its broadcast address dropped on the way
# (no_broadcasts_into).
towards_controller() {  # towards_controller NAMESPACE INTERFACE
  ip netns exec "$1" sysctl -qw net.ipv4.conf.all.bc_forwarding=1 "net.ipv4.conf.$2.bc_forwarding=1"
}

no_broadcasts_into() {  # no_broadcasts_into ROUTER_NAMESPACE NET
  ip netns exec "$1" nft -f - <<RULES
table ip chronel_sites {
  chain forward { type filter hook forward priority 0; ip daddr $2.255 drop; }
}
RULES
}

# site_up NAME K ROUTER_NAMESPACE DEVICES JUMP FORWARDING: site K's segment
# (a bridge holding the device addresses), its link to the router and,
# with JUMP, its jump host.
site_up() {
  local name=$1 k=$2 router=$3 devices=$4 jump=$5 forwarding=$6
  local site="$name-s$k" net="$ROUTED_NET.$k"
  add_namespace "$site"
  ip -n "$site" link add lan type bridge forward_delay 0
  veth "$router" "site$k" "$site" router "$net.1/24"
  ip -n "$site" link set router master lan
  {
    local i
    for (( i = 0; i < devices; i++ )); do echo "address add $net.$(( FIRST_SITE_DEVICE + i ))/24 dev lan"; done
  } | ip -n "$site" -batch -
  ip -n "$site" link set lan up
  ip -n "$site" route add default via "$net.1"
  (( forwarding )) || no_broadcasts_into "$router" "$net"
  if (( jump )); then
    add_namespace "$name-j$k"
    veth "$name-j$k" lab0 "$site" jump "$net.2/24"
    ip -n "$site" link set jump master lan
    ip -n "$name-j$k" route add default via "$net.1"
  fi
}

# The site numbers in LIST ("1,3" or "all") as a set: forwards[K]=1.
declare -A forwards=()
parse_forwarding() {
  local list=$1 sites=$2 k
  if [[ "$list" == all ]]; then
    for (( k = 1; k <= sites; k++ )); do forwards[$k]=1; done
    return
  fi
  [[ -z "$list" ]] && return
  for k in ${list//,/ }; do
    [[ "$k" =~ ^[0-9]+$ ]] && (( k >= 1 && k <= sites )) || die "--bc-forwarding: no site '$k' (1 to $sites)"
    forwards[$k]=1
  done
}

routed_up() {
  local name=$1 sites=$2 far=$3 jump=$4 devices=$5 total=$2 k router
  (( far )) && total=$(( sites + 1 ))
  ip -n "$name-ctl" link set lo up
  router_up "$name-rtr"
  veth "$name-ctl" lab0 "$name-rtr" uplink "$ROUTED_NET.0.1/24"
  ip -n "$name-rtr" addr add "$ROUTED_NET.0.254/24" dev uplink
  ip -n "$name-ctl" route add default via "$ROUTED_NET.0.254"
  towards_controller "$name-rtr" uplink
  if (( far )); then
    router_up "$name-rtr2"
    veth "$name-rtr" hop "$name-rtr2" hop "$ROUTED_NET.$HOP_SUBNET.1/24"
    ip -n "$name-rtr2" addr add "$ROUTED_NET.$HOP_SUBNET.2/24" dev hop
    ip -n "$name-rtr" route add "$ROUTED_NET.$total.0/24" via "$ROUTED_NET.$HOP_SUBNET.2"
    ip -n "$name-rtr2" route add default via "$ROUTED_NET.$HOP_SUBNET.1"
    towards_controller "$name-rtr2" hop
  fi
  for (( k = 1; k <= total; k++ )); do
    router="$name-rtr"
    (( far && k == total )) && router="$name-rtr2"
    site_up "$name" "$k" "$router" "$devices" "$jump" "${forwards[$k]:-0}"
  done
  wait_for link_up "$name-ctl" || die "the controller's link did not come up"
}

# impair_link NAMESPACE_A IF_A NAMESPACE_B IF_B SPEC: loss and duplication
# in both directions of one veth, by nftables on its netdev hooks (this
# kernel has no netem). Each end drops P% of what it sends and doubles Q% of
# the rest. A copy made by `dup to` goes out through the same egress chain
# again; it carries a mark (IMPAIR_COPY) that the chain lets through first
# thing, so it is neither dropped nor copied once more. The mark does not
# leave the namespace: the veth clears it on the way to its peer. Only IPv4
# is impaired: the datagrams the options name. ARP goes through untouched, so
# that a lost resolution does not silence a device for seconds, a loss no
# option asked for. Each end's
# rules sit in a table named for its interface: a router holds the ends of
# several impaired links, and chains of one name in one table would be merged
# into one chain on all of their devices.
impair_link() {
  local a=$1 if_a=$2 b=$3 if_b=$4 impairment=$5 loss=0 duplicate=0 word value
  set -- $impairment
  while (( $# )); do
    word=$1 value=${2:-}
    [[ "$value" =~ ^([0-9]{1,3})%$ ]] && (( BASH_REMATCH[1] <= 100 )) ||
      usage_error "bad --impair '$impairment' (loss P% duplicate Q%, whole percentages)"
    case "$word" in
      loss) loss=${BASH_REMATCH[1]} ;;
      duplicate) duplicate=${BASH_REMATCH[1]} ;;
      *) usage_error "bad --impair '$impairment': '$word' (loss, duplicate)" ;;
    esac
    shift 2
  done
  impair_egress "$a" "$if_a" "$loss" "$duplicate"
  impair_egress "$b" "$if_b" "$loss" "$duplicate"
}

readonly IMPAIR_COPY=0x43484c43   # the mark of a copy the lab made

impair_egress() {  # impair_egress NAMESPACE INTERFACE LOSS DUPLICATE
  ip netns exec "$1" nft -f - <<RULES
table netdev chronel_impair_$2 {
  chain egress {
    type filter hook egress device "$2" priority 0;
    meta mark $IMPAIR_COPY accept
    meta protocol != ip accept
    numgen random mod 100 < $3 drop
    numgen random mod 100 < $4 meta mark set $IMPAIR_COPY dup to "$2"
  }
}
RULES
}

# impair NAME [LINK=]SPEC: the link's two ends, by the link's name.
impair() {
  local name=$1 impairment=$2 link ends
  link=lab0
  [[ -n "$sites" ]] && link=uplink
  if [[ "$impairment" == *=* ]]; then link=${impairment%%=*}; impairment=${impairment#*=}; fi
  case "$link" in
    lab0) [[ -z "$sites" ]] && ends="$name-dev lab0 $name-host lab0" ;;
    uplink) [[ -n "$sites" ]] && ends="$name-rtr uplink $name-ctl lab0" ;;
    hop) [[ -n "$sites" ]] && (( far )) && ends="$name-rtr2 hop $name-rtr hop" ;;
    site[0-9]*)
      local k=${link#site}
      if [[ -n "$sites" && "$k" =~ ^[0-9]+$ ]] && (( k >= 1 && k <= sites + far )); then
        ends="$name-s$k router $name-rtr site$k"
        (( far && k == sites + 1 )) && ends="$name-s$k router $name-rtr2 site$k"
      fi ;;
    jump[0-9]*)
      local k=${link#jump}
      if [[ -n "$sites" && "$k" =~ ^[0-9]+$ ]] && (( jump && k >= 1 && k <= sites + far )); then
        ends="$name-s$k jump $name-j$k lab0"
      fi ;;
  esac
  [[ -n "${ends:-}" ]] || usage_error "--impair: this lab has no link '$link'"
  impair_link $ends "$impairment"
}

# The simulator for `run`: $CHRONEL_DEVICE_BIN; else the one of the build
# tree that holds the given program (build/release/app/Chronel ->
# build/release/tools/device/chronel-device), or one beside it; else one
# beside this script (installed as chronel-lab); else a build folder of this
# source tree; else chronel-device on PATH.
find_simulator() {
  local program=${1:-} candidate dir
  if [[ -n "${CHRONEL_DEVICE_BIN:-}" ]]; then echo "$CHRONEL_DEVICE_BIN"; return; fi
  local candidates=()
  [[ -z "$program" || "$program" == */* ]] || program=$(command -v "$program" || true)
  if [[ "$program" == */* && -e "$program" ]]; then
    dir="$(cd "$(dirname "$program")" && pwd)"
    candidates+=("$dir/chronel-device")
    while [[ "$dir" != / ]]; do
      if [[ -f "$dir/CMakeCache.txt" ]]; then candidates+=("$dir/tools/device/chronel-device"); break; fi
      dir="$(dirname "$dir")"
    done
  fi
  candidates+=("$here/chronel-device")
  local root
  root="$(cd "$here/../.." && pwd)"
  candidates+=("$root"/build/release/tools/device/chronel-device "$root"/build/normal/tools/device/chronel-device
               "$root"/build*/tools/device/chronel-device "$root"/build/*/tools/device/chronel-device)
  for candidate in "${candidates[@]}"; do
    if [[ -x "$candidate" && -f "$candidate" ]]; then echo "$candidate"; return; fi
  done
  if candidate=$(command -v chronel-device); then echo "$candidate"; return; fi
  die "chronel-device not found beside $program, in its build tree, in this source tree's build folders or on PATH; build it or set CHRONEL_DEVICE_BIN"
}

# Parsing -------------------------------------------------------------------

# The help is the comment at the top. (The scripts of scripts/ share this in
# scripts/lib/usage.sh; this one is installed alone, as chronel-lab.)
usage() { sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "$0"; }
usage_error() { echo "lab.sh: $*; see --help" >&2; exit 2; }

# The version is the project's, set once in CMakeLists.txt: the build fills
# it in when it installs this script as chronel-lab, and in the source tree
# it is read from there.
version() {
  local v="@PROJECT_VERSION@"
  [[ "$v" =~ ^[0-9] ]] || v=$(sed -n 's/^project(Chronel VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt" 2>/dev/null || true)
  echo "chronel-lab ${v:-(version unknown)}"
}

command=${1:-}
[[ -n "$command" ]] || usage_error "usage: lab.sh up|exec|down|prune|run ..."
shift
if [[ "$command" == -h || "$command" == --help ]]; then usage; exit 0; fi
if [[ "$command" == --version ]]; then version; exit 0; fi
name=${CHRONEL_LAB:-}
devices=1
sites=""
far=0
jump=0
forwarding=""
impairments=()
simulator_options=()
while (( $# )); do
  case "$1" in
    --name) name=${2:?--name needs a value}; shift 2 ;;
    --devices) devices=${2:?--devices needs a value}; shift 2 ;;
    --sites) sites=${2:?--sites needs a value}; shift 2 ;;
    --far) far=1; shift ;;
    --jump) jump=1; shift ;;
    --bc-forwarding) forwarding=${2:?--bc-forwarding needs a value}; shift 2 ;;
    --impair) impairments+=("${2:?--impair needs a value}"); shift 2 ;;
    --) shift; break ;;
    *)
      if [[ "$command" == run ]]; then simulator_options+=("$1"); shift
      else break; fi ;;
  esac
done
if [[ -n "$sites" ]]; then
  [[ "$sites" =~ ^[0-9]+$ ]] && (( sites >= 1 && sites <= MAX_SITES )) || usage_error "--sites must be 1 to $MAX_SITES"
  [[ "$devices" =~ ^[0-9]+$ ]] && (( devices >= 1 && devices <= MAX_SITE_DEVICES )) ||
    usage_error "--devices must be 1 to $MAX_SITE_DEVICES per site"
  parse_forwarding "$forwarding" $(( sites + far ))
elif (( far || jump )) || [[ -n "$forwarding" ]]; then
  usage_error "--far, --jump and --bc-forwarding belong to a routed lab (--sites N)"
fi
[[ "$devices" =~ ^[0-9]+$ ]] && (( devices >= 1 && devices <= MAX_DEVICES )) ||
  die "--devices must be 1 to $MAX_DEVICES"
[[ -z "$name" || "$name" =~ ^[A-Za-z0-9_]{1,20}$ ]] || die "bad lab name '$name'"

# A lab's first namespace claims its name: `ip netns add` fails when it
# exists, so a lab that is up (or being brought up by another lab.sh) is
# refused here, before this process has made anything its clean-up would
# take down.
claimed=0
claim_name() {
  local first="$name-host" error
  [[ -z "$sites" ]] || first="$name-ctl"
  if [[ -z "$(lab_namespaces "$name")" ]] && error=$(ip netns add "$first" 2>&1); then
    claimed=1
    return
  fi
  [[ -z "$(lab_namespaces "$name")" ]] || die "lab $name is already up; \`lab.sh down --name $name\` first"
  die "cannot create the lab's namespace $first: $error"
}
# Takes down the lab this process brought up, if it got as far as claiming it.
release_name() { if (( claimed )); then lab_down "$name"; fi; }

# Brings the lab of the options up (the caller's EXIT trap, release_name,
# takes down a lab left half up).
bring_up() {
  claim_name
  if [[ -n "$sites" ]]; then
    routed_up "$name" "$sites" "$far" "$jump" "$devices"
  else
    lab_up "$name" "$devices"
  fi
  local impairment
  for impairment in ${impairments[@]+"${impairments[@]}"}; do impair "$name" "$impairment"; done
}

# The namespace of a SIDE of `exec`.
namespace_of() {
  case "$1" in
    host) echo "$name-host" ;;
    device) echo "$name-dev" ;;
    controller) echo "$name-ctl" ;;
    router) echo "$name-rtr" ;;
    router2) echo "$name-rtr2" ;;
    site[0-9]*) echo "$name-s${1#site}" ;;
    jump[0-9]*) echo "$name-j${1#jump}" ;;
    *) return 1 ;;
  esac
}

# start_simulator NAMESPACE FIRST LAST OUTPUT: chronel-device playing FIRST
# to LAST there, until it listens; its pid in `simulator_pids`.
simulator_pids=()
start_simulator() {
  ip netns exec "$1" "$simulator" --devices "$2-$3" ${simulator_options[@]+"${simulator_options[@]}"} >"$4" &
  simulator_pids+=($!)
  wait_for grep -q '^listening on' "$4" || die "the simulator in $1 did not start"
}

case "$command" in
  up)
    require_lab_support
    name=${name:-chr$$}
    trap release_name EXIT
    bring_up
    trap - EXIT
    echo "$name"
    ;;
  exec)
    side=${1:-}
    shift || true
    [[ -n "$name" ]] || die "exec needs --name NAME (or CHRONEL_LAB)"
    ns=$(namespace_of "$side") || die "exec needs a side (host, device, controller, router, router2, siteK, jumpK), then a command"
    (( $# )) || die "exec needs a command"
    exec ip netns exec "$ns" "$@"
    ;;
  down)
    require_lab_support
    [[ -n "$name" ]] || die "down needs --name NAME (or CHRONEL_LAB)"
    lab_down "$name"
    ;;
  prune)
    require_lab_support
    for ns in $(ip netns list | awk '{print $1}' | grep -E '^cht[0-9]+x[0-9]+-' || true); do
      pid=${ns#cht}; pid=${pid%%x*}
      [[ -d /proc/$pid ]] || lab_down "${ns%-*}"
    done
    ;;
  run)
    require_lab_support
    (( $# )) || die "run needs -- and a command"
    name=${name:-chr$$}
    simulator=$(find_simulator "$1")
    outputs=$(mktemp -d)
    trap 'kill ${simulator_pids[@]+"${simulator_pids[@]}"} 2>/dev/null || true; release_name; rm -rf "$outputs"' EXIT
    bring_up
    tool_side="$name-host"
    if [[ -n "$sites" ]]; then
      tool_side="$name-ctl"
      for (( k = 1; k <= sites + far; k++ )); do
        start_simulator "$name-s$k" "$ROUTED_NET.$k.$FIRST_SITE_DEVICE" \
          "$ROUTED_NET.$k.$(( FIRST_SITE_DEVICE + devices - 1 ))" "$outputs/site$k"
      done
    else
      start_simulator "$name-dev" "$(device_address 0)" "$(device_address $(( devices - 1 )))" "$outputs/device"
    fi
    status=0
    CHRONEL_LAB="$name" ip netns exec "$tool_side" "$@" || status=$?
    exit "$status"
    ;;
  *)
    usage_error "unknown command '$command' (up, exec, down, prune, run)"
    ;;
esac
