#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Chronel's Debian packages from this tree and checks them with lintian:
# chronel, chronel-device, libchronel-transport2, libchronel-transport-dev
# (and their -dbgsym packages), chronel-ansible; and the Ansible collection
# chronel.devices as ansible-galaxy builds it (chronel-devices-VERSION.tar.gz,
# the archive chronel-ansible is installed from). The tests are not run in the package build;
# scripts/test.sh runs them.
#
#   scripts/package.sh                  build into build/package/, lintian (no errors allowed)
#   scripts/package.sh --install-check  then, as root, install the packages, start
#                                       Chronel --version, chronel-device --help and
#                                       chronel-lab --version from /usr, find the
#                                       README and example plan in /usr/share/doc,
#                                       read a module's documentation with
#                                       ansible-doc, and remove the packages again
set -euo pipefail
# shellcheck source=scripts/lib/usage.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/usage.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

install_check=0
case "${1:-}" in
  --install-check) install_check=1 ;;
  "") ;;
  -h|--help) usage; exit 0 ;;
  *) echo "package.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
esac
if ((install_check)) && [[ "$(id -u)" -ne 0 ]]; then
  echo "package.sh: --install-check installs packages; run it as root." >&2
  exit 1
fi

scripts/install-deps.sh --packaging

# One version: the project's, which debian/changelog must repeat.
version=$(sed -n 's/^project(Chronel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -S Version)
if [[ "$version" != "$changelog_version" ]]; then
  echo "package.sh: CMakeLists.txt says $version but debian/changelog $changelog_version;" >&2
  echo "add a debian/changelog entry for $version (dch -v $version)." >&2
  exit 1
fi
collection_version=$(sed -n 's/^version: *//p' ansible/ansible_collections/chronel/devices/galaxy.yml)
if [[ "$version" != "$collection_version" ]]; then
  echo "package.sh: CMakeLists.txt says $version but the Ansible collection's galaxy.yml $collection_version" >&2
  exit 1
fi

# Build from a copy of the tree (tracked and new files, no build folders), so
# that dpkg-buildpackage's output lands in build/package and not beside the tree.
out="$root/build/package"
source_dir="$out/chronel-$version"
rm -rf "$out"
mkdir -p "$source_dir"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
  [[ -e "$file" ]] && printf '%s\0' "$file"
done | xargs -0 cp --parents -t "$source_dir"

# A unity build: the same program, compiled faster (files batched into fewer compiler runs).
extra_cmake_args="-DCMAKE_UNITY_BUILD=ON"
command -v ccache >/dev/null && extra_cmake_args+=" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
echo "=== building the packages of Chronel $version in $out"
(cd "$source_dir" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" CHRONEL_EXTRA_CMAKE_ARGS="$extra_cmake_args" \
    dpkg-buildpackage -us -uc >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  echo "package.sh: the package build failed; the whole log is $out/build.log" >&2
  exit 1
}
changes="$out/chronel_${version}_$(dpkg --print-architecture).changes"
cp "$source_dir"/obj-ansible/chronel-devices-"$version".tar.gz "$out"/
ls "$out"/*.deb "$out"/*.tar.gz

echo "=== the desktop entry and the AppStream metainfo"
desktop-file-validate "$source_dir/app/chronel.desktop"
appstreamcli validate --no-net "$source_dir"/obj-*/app/org.chronel.Chronel.metainfo.xml

echo "=== lintian"
lintian --fail-on error --display-level '>=warning' "$changes" | tee "$out/lintian.log"
echo "lintian: no errors"

if ((install_check)); then
  echo "=== installing the packages on this machine"
  packages=(chronel chronel-device libchronel-transport2 libchronel-transport-dev chronel-ansible)
  debs=()
  for p in "${packages[@]}"; do debs+=("$(ls "$out/${p}_${version}_"*.deb)"); done
  trap 'apt-get purge -y -qq "${packages[@]}" >/dev/null' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" >/dev/null
  /usr/bin/Chronel --version
  /usr/bin/chronel-device --help | head -n 1
  /usr/bin/chronel-tour --version
  /usr/bin/chronel-lab --version
  /usr/bin/chronel-lab --help | head -n 1
  ls /usr/share/doc/chronel/README /usr/share/doc/chronel/examples/plan.csv
  pkg-config --modversion chronel-transport
  ansible-doc chronel.devices.chronel_device | head -n 1
  ansible-doc chronel.devices.chronel_device_info | head -n 1
  echo "=== removing them again"
fi
