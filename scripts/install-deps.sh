#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Chronel needs, and only those that are
# missing, so a second run costs nothing.
#
#   scripts/install-deps.sh               to build and run (scripts/run.sh)
#   scripts/install-deps.sh --tests       also what the tests, benchmarks and
#                                         fuzzing add (scripts/test.sh)
#   scripts/install-deps.sh --packaging   also what building the .deb files needs
#
# No install leaves a network service enabled or running that was not there
# before: the tests' openssh-server (the fleet test runs its own sshd inside
# the lab) would enable and start this machine's SSH server, and
# scripts/lib/install-without-services.sh keeps it from doing so.
# As root it installs directly; as another user it uses sudo when sudo is
# there, and otherwise says which packages to install as root.
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"

packages=(
  cmake make g++ pkg-config ccache
  qt6-base-dev libgl-dev            # Qt 6 Widgets
  libcli11-dev nlohmann-json3-dev   # chronelctl and the simulator: arguments; chronelctl: JSON output
  help2man                          # chronelctl's man page, from its help
  fonts-wqy-microhei                # CJK glyphs for the dialog's Chinese texts and template font
  iproute2 procps util-linux        # the lab network (run.sh --lab): ip netns, veth, sysctl; nsenter
  nftables                          # chronelctl doctor's firewall test; the lab's lossy links (netdev rules)
)
tests=(
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  clang-14 libclang-rt-14-dev llvm-14  # fuzz targets: clang, the libFuzzer and sanitizer runtimes, llvm-cov
  libx11-dev                        # the library's consumer test includes X11 headers beside ours
  binutils                          # the exported-symbol check (nm)
  tshark tcpdump                    # the Wireshark dissector's tests: lab captures read back
  bash-completion zsh fish          # chronelctl's shell completions, tried in each shell
  python3-jsonschema                # chronelctl's JSON output checked against its schema
  ansible-core openssh-server openssh-client  # the Ansible collection, its fleet test's jump hosts
  shellcheck                        # the shell scripts, at warning level
)
packaging=(
  debhelper dpkg-dev fakeroot lintian   # scripts/package.sh
  appstream desktop-file-utils          # checks of the metainfo and the desktop entry
)

case "${1:-}" in
  --tests) packages+=("${tests[@]}") ;;
  --packaging) packages+=("${tests[@]}" "${packaging[@]}") ;;
  "") ;;
  -h|--help) usage; exit 0 ;;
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
"${as_root[@]}" "$(dirname "${BASH_SOURCE[0]}")/lib/install-without-services.sh" "${missing[@]}"
