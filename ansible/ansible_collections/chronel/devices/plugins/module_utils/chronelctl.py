# SPDX-License-Identifier: MIT
# What the chronel.devices modules share: the options that reach chronelctl
# on the managed host, running it with JSON output, and reading its rows.

from __future__ import annotations

import json
import re

# The options every module takes (documented in the doc fragment
# chronel.devices.chronelctl).
COMMON_ARGUMENTS = dict(
    chronelctl=dict(type='str', default='chronelctl'),
    timeout=dict(type='int', default=500),
    retries=dict(type='int', default=2),
    port=dict(type='int', default=23),
    local_port=dict(type='int'),
    source=dict(type='str'),
)

# chronelctl's exit statuses.
ALL_DONE, SOME_FAILED, BAD_USAGE, NO_NETWORK = 0, 1, 2, 3

# chronelctl's settings columns, and those a module can change (both as its
# settings table has them; protocol/tests/check_settings_readers.py compares).
SETTING_COLUMNS = ('mode', 'ip', 'mask', 'gateway', 'mac')
SETTING_FIELDS = ('mode', 'ip', 'mask', 'gateway')

_MAC = re.compile(r'^[0-9A-Fa-f]{2}([:-]?[0-9A-Fa-f]{2}){5}$')


def normalise_mac(text):
    """The MAC as chronelctl prints it (02:00:C6:12:00:0A), or None."""
    if text is None or not _MAC.match(text):
        return None
    digits = re.sub('[:-]', '', text).upper()
    return ':'.join(digits[i:i + 2] for i in range(0, 12, 2))


def _global_arguments(params):
    arguments = ['--timeout', str(params['timeout']), '--retries', str(params['retries']),
                 '--port', str(params['port'])]
    if params.get('local_port') is not None:
        arguments += ['--local-port', str(params['local_port'])]
    return arguments


class Chronelctl:
    """chronelctl on the managed host, run by one module."""

    def __init__(self, module):
        self.module = module
        self.program = module.get_bin_path(module.params['chronelctl'], required=False) or module.params['chronelctl']

    def run(self, command, arguments):
        """Runs `chronelctl COMMAND ARGUMENTS --format json`; gives (status, rows, diagnostics).

        Bad usage and no network fail the module at once: they are not about one device."""
        argv = [self.program] + _global_arguments(self.module.params) + [command] + arguments + ['--format', 'json']
        status, out, err = self.module.run_command(argv)
        diagnostics = err.strip()
        if status in (BAD_USAGE, NO_NETWORK) or status not in (ALL_DONE, SOME_FAILED):
            self.module.fail_json(msg='chronelctl %s failed (exit status %d): %s' % (command, status, diagnostics),
                                  cmd=argv, rc=status)
        try:
            rows = json.loads(out) if out.strip() else []
        except ValueError as e:
            self.module.fail_json(msg='chronelctl %s printed no JSON: %s' % (command, e), cmd=argv, stdout=out)
        return status, rows, diagnostics

    def search_arguments(self, wait, repeat):
        arguments = ['--details', '--wait', str(wait)]
        if repeat > 1:
            arguments += ['--repeat', str(repeat)]
        if self.module.params.get('source'):
            arguments += ['--from', self.module.params['source']]
        return arguments

    def inventory(self, wait=1000, repeat=1):
        """Every device that answers the search, with its settings: a list of dicts."""
        status, rows, diagnostics = self.run('search', self.search_arguments(wait, repeat))
        devices = {}
        for row in rows:
            address = row.get('source') or row.get('device')
            if address in devices:
                continue  # heard from several local addresses: one device
            devices[address] = device_from_row(address, row)
        return list(devices.values()), diagnostics

    def show(self, address):
        """The settings of the device at `address`: (dict or None, why not)."""
        status, rows, diagnostics = self.run('show', [address])
        if not rows or rows[0].get('status') != 'ok':
            why = (rows[0].get('error') if rows else None) or diagnostics or 'no answer'
            return None, why
        return device_from_row(address, rows[0]), ''


def device_from_row(address, row):
    """One device as the modules return it, from a row of search --details or show."""
    device = dict(address=address, status=row.get('status') or 'ok')
    device.update((column, row.get(column)) for column in SETTING_COLUMNS)
    device['error'] = row.get('error') or ''
    return device


def settings_of(device):
    """The settings a module compares and changes."""
    return {field: device.get(field) for field in SETTING_FIELDS}
