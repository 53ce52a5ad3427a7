#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# apt-get install PACKAGES..., as root, leaving this machine's services as
# they were: openssh-server (whose sshd the fleet test starts inside the lab's
# namespaces) would otherwise enable and start the machine's own SSH server.
# During the install a policy-rc.d refuses every service start (unless the
# machine has its own policy, which then decides), and what the install
# enabled (a service or socket unit, a boot link in /etc/rc?.d) is disabled
# again. A unit that was enabled before stays enabled.
#
#   scripts/lib/install-without-services.sh PACKAGE...
set -euo pipefail
readonly POLICY=/usr/sbin/policy-rc.d

enabled_units() {
  if command -v systemctl >/dev/null; then
    systemctl list-unit-files --state=enabled --no-legend --type=service,socket 2>/dev/null | awk '{ print $1 }' | sort -u
  fi
}
boot_links() {
  local link
  for link in /etc/rc[2-5].d/S*; do [[ -e "$link" ]] && basename "$link"; done | sed 's/^S[0-9]*//' | sort -u
}

units_before=$(enabled_units)
links_before=$(boot_links)
own_policy=0
if [[ ! -e "$POLICY" ]]; then
  printf '#!/bin/sh\n# Written by Chronel'"'"'s install-deps.sh for the length of its install: no service starts.\nexit 101\n' >"$POLICY"
  chmod 755 "$POLICY"
  own_policy=1
fi
remove_own_policy() { if ((own_policy)); then rm -f "$POLICY"; fi; }
trap remove_own_policy EXIT

apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"

for unit in $(comm -13 <(echo "$units_before") <(enabled_units)); do
  echo "install-without-services.sh: the install enabled $unit; disabling it again"
  deb-systemd-helper disable "$unit" >/dev/null 2>&1 || systemctl disable --quiet "$unit"
done
for service in $(comm -13 <(echo "$links_before") <(boot_links)); do
  echo "install-without-services.sh: the install added boot links for $service; disabling them again"
  output=$(update-rc.d "$service" disable 2>&1) || { echo "$output" >&2; exit 1; }
done
