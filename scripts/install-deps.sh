#!/usr/bin/env bash
# Installs the Debian packages Chronel needs to build, test and run, and only
# those that are missing, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev            # Qt 6 Widgets
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  libcli11-dev nlohmann-json3-dev   # chronelctl: arguments and JSON output
  help2man                          # chronelctl's man page, from its help
  fonts-wqy-microhei                # CJK glyphs for the dialog's Chinese texts and template font
  iproute2 procps util-linux        # the lab network: ip netns, veth; pkill; nsenter
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
