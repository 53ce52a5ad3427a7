#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Chronel needs to build, test and run, and only
# those that are missing, so a second run costs nothing.
#
#   scripts/install-deps.sh               to build, test and run
#   scripts/install-deps.sh --packaging   also what building the .deb files needs
#
# As root it installs directly; as another user it uses sudo when sudo is
# there, and otherwise says which packages to install as root.
set -euo pipefail

packages=(
  cmake make g++ pkg-config ccache
  qt6-base-dev libgl-dev            # Qt 6 Widgets
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  clang-14 libclang-rt-14-dev llvm-14  # fuzz targets: clang, the libFuzzer and sanitizer runtimes, llvm-cov
  libx11-dev                        # the library's consumer test includes X11 headers beside ours
  libcli11-dev nlohmann-json3-dev   # chronelctl and the simulator: arguments; chronelctl: JSON output
  help2man                          # chronelctl's man page, from its help
  fonts-wqy-microhei                # CJK glyphs for the dialog's Chinese texts and template font
  iproute2 procps util-linux        # the lab network: ip netns, veth; pkill; nsenter, unshare, setpriv
  nftables                          # chronelctl doctor's firewall test; the lab's lossy links (netdev rules)
  binutils                          # the exported-symbol check (nm)
  tshark tcpdump                    # the Wireshark dissector's tests: lab captures read back
  bash-completion zsh fish          # chronelctl's shell completions, tried in each shell
  python3-jsonschema                # chronelctl's JSON output checked against its schema
  ansible-core openssh-server openssh-client  # the Ansible collection, its fleet test's jump hosts
)
packaging=(
  debhelper dpkg-dev fakeroot lintian   # scripts/package.sh
  appstream desktop-file-utils          # checks of the metainfo and the desktop entry
)

case "${1:-}" in
  --packaging) packages+=("${packaging[@]}") ;;
  "") ;;
  -h|--help) sed -n '2,/^[^#]/{/^#/!d;/SPDX-License-Identifier/d;s/^# \{0,1\}//p}' "${BASH_SOURCE[0]}"; exit 0 ;;
  *) echo "install-deps.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

as_root=()
if [[ "$(id -u)" -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: these packages are missing; install them as root:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
