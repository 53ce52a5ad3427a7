#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the collection chronel.devices without a network: ansible-test's
# sanity tests that need no Python package from PyPI, ansible-doc of every
# module (and of the old name kept as a redirect), then the modules' own
# tests (tests/module_test.py, against a stand-in chronelctl).
#
# ansible-test's other sanity tests (import, pep8, pylint, runtime-metadata,
# validate-modules, yamllint, and its own ansible-doc) install pinned
# packages from PyPI into a virtual environment first, so they cannot run
# offline; the ansible-doc run below covers what its ansible-doc test does.
#
#   ansible/run-sanity.sh        (needs ansible-core: Debian package ansible-core)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
collection=$here/ansible_collections/chronel/devices
python=/usr/bin/python3  # the Python Debian's ansible-core is installed for
offline_tests=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
  metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
  no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals pslint
  replace-urlopen shebang shellcheck symlinks use-argspec-type-path use-compat-six)

arguments=()
for test in "${offline_tests[@]}"; do arguments+=(--test "$test"); done
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
# ansible-test writes its results under the collection's tests/output.
trap 'rm -rf "$collection/tests/output"' EXIT
(cd "$collection" && ansible-test sanity --python "$version" --color no "${arguments[@]}")

for module in "$collection"/plugins/modules/*.py chronel_inventory; do
  name=chronel.devices.$(basename "$module" .py)
  ANSIBLE_COLLECTIONS_PATH=$here ansible-doc "$name" > /dev/null || { echo "ansible-doc $name failed" >&2; exit 1; }
done
echo "ansible-doc: every module documented"

"$python" "$here/tests/module_test.py"
