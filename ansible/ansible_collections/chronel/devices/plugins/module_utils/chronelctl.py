# SPDX-License-Identifier: MIT
# What the chronel.devices modules share: the options that reach chronelctl
# on the managed host, running it with JSON output, refusing output that is
# not what chronelctl documents, and telling devices apart in a search.

import contextlib
import json
import os
import re
import tempfile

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

# The major version of chronelctl's JSON output schema these modules read
# (`chronelctl --version` names it); a new major removed or renamed a key.
SCHEMA_MAJOR = 2

# The keys every row of a command's JSON has (docs/chronelctl-output.schema.json;
# a test keeps the two the same).
ROW_KEYS = {
    'search': ('device', 'source', 'local', 'count', 'conflict'),
    'search --details': ('device', 'source', 'local', 'count', 'conflict',
                         'status', 'mode', 'ip', 'mask', 'gateway', 'mac', 'error'),
    'show': ('device', 'status', 'mode', 'ip', 'mask', 'gateway', 'mac', 'error'),
    'set': ('device', 'field', 'value', 'acknowledgement', 'verified', 'error'),
    'reset': ('device', 'acknowledgement', 'error'),
}

SETTING_FIELDS = ('mode', 'ip', 'mask', 'gateway')

# What a device answers to a configuration command when it took it: now,
# or when it restarts.
ACCEPTED = ('success', 'takes effect after restart')

_MAC = re.compile(r'^[0-9A-Fa-f]{2}([:-]?[0-9A-Fa-f]{2}){5}$')
_SCHEMA_VERSION = re.compile(r'JSON output schema version (\d+)\.(\d+)')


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


class ChronelctlFailed(Exception):
    """What would fail the module, raised instead within
    Chronelctl.failures_raised: the reason, and the facts for the result."""

    def __init__(self, msg, facts):
        super().__init__(msg)
        self.msg = msg
        self.facts = facts


def malformed(rows, keys):
    """Why `rows` is not an array of chronelctl rows with `keys`; None when it is."""
    if not isinstance(rows, list):
        return 'not a JSON array'
    for row in rows:
        if not isinstance(row, dict):
            return 'an element is not an object'
        missing = [key for key in keys if key not in row]
        if missing:
            return 'a row lacks %s' % ', '.join(missing)
    return None


class Chronelctl:
    """chronelctl on the managed host, run by one module."""

    def __init__(self, module):
        self.module = module
        self.program = module.get_bin_path(module.params['chronelctl'], required=False) or module.params['chronelctl']
        self.checked_version = False
        self.raising = False

    def fail(self, msg, **facts):
        if self.raising:
            raise ChronelctlFailed(msg, dict(changes=[], **facts))
        self.module.fail_json(msg=msg, changes=[], **facts)

    @contextlib.contextmanager
    def failures_raised(self):
        """Within it, output that cannot be trusted raises ChronelctlFailed
        instead of failing the module: for a caller that reports it as the
        failure of one device of several."""
        raising, self.raising = self.raising, True
        try:
            yield
        finally:
            self.raising = raising

    def check_version(self):
        """Fails, naming the program and what it says it is, unless its JSON
        output is of the schema these modules read."""
        if self.checked_version:
            return
        status, out, err = self.module.run_command([self.program, '--version'])
        found = _SCHEMA_VERSION.search(out)
        if status != 0 or found is None or int(found.group(1)) != SCHEMA_MAJOR:
            said = (out.strip() or err.strip() or 'nothing').replace('\n', '; ')
            self.fail('%s is not a chronelctl these modules can read: they read JSON output schema version %d.x, '
                      'and its --version says: %s' % (self.program, SCHEMA_MAJOR, said), rc=status)
        self.checked_version = True

    def run(self, command, arguments, keys=None, tolerate=(ALL_DONE, SOME_FAILED)):
        """Runs `chronelctl COMMAND ARGUMENTS --format json`; gives (status, rows, diagnostics).

        Output that is not the array of rows chronelctl documents, and exit
        statuses outside `tolerate`, fail the module: nothing it says can then
        be trusted to be about the device asked."""
        self.check_version()
        argv = [self.program] + _global_arguments(self.module.params) + command.split() + arguments + \
            ['--format', 'json']
        status, out, err = self.module.run_command(argv)
        diagnostics = err.strip()
        if status not in tolerate:
            self.fail('chronelctl %s failed (exit status %d): %s' % (command, status, diagnostics or 'no reason given'),
                      cmd=argv, rc=status)
        if not out.strip():
            self.fail('chronelctl %s printed no JSON (exit status %d)%s' % (
                command, status, ': ' + diagnostics if diagnostics else ''), cmd=argv, rc=status)
        try:
            rows = json.loads(out)
        except ValueError as e:
            self.fail('chronelctl %s printed no well-formed JSON (%s)' % (command, e), cmd=argv, rc=status,
                      stdout=out[-2000:])
        why = malformed(rows, ROW_KEYS[keys or command])
        if why:
            self.fail('chronelctl %s printed JSON that is not its documented output: %s' % (command, why),
                      cmd=argv, rc=status, stdout=out[-2000:])
        return status, rows, diagnostics

    def search(self, wait, repeat, details):
        """Every device that answered a search on the managed host's segment:
        one dict per device (per address answered from and MAC), with the
        conflict chronelctl flags for it; and chronelctl's diagnostics."""
        arguments = ['--wait', str(wait)] + (['--details'] if details else [])
        if repeat > 1:
            arguments += ['--repeat', str(repeat)]
        if self.module.params.get('source'):
            arguments += ['--from', self.module.params['source']]
        command = 'search --details' if details else 'search'
        status, rows, diagnostics = self.run('search', arguments, keys=command)
        if status == ALL_DONE and not rows:
            self.fail('chronelctl search said all went well but listed no device')
        devices = {}
        for row in rows:
            # One device heard from several local addresses gives one row per
            # local address; two devices answering from one address differ
            # by MAC and each keeps its own.
            key = (row['source'], row['device'], row.get('mac'))
            if key in devices:
                devices[key]['conflict'] = devices[key]['conflict'] or row['conflict'] is True
                continue
            devices[key] = dict(device_from_row(row['source'], row), claim=row['device'])
        return list(devices.values()), diagnostics

    def show(self, address):
        """The settings of the device at `address`: (dict or None, why not)."""
        status, rows, diagnostics = self.run('show', [address] + self.from_arguments())
        if len(rows) != 1:
            self.fail('chronelctl show %s printed %d rows, not one' % (address, len(rows)))
        if rows[0]['status'] != 'ok':
            return None, rows[0]['error'] or diagnostics or 'no answer'
        return device_from_row(address, rows[0]), ''

    def from_arguments(self):
        return ['--from', self.module.params['source']] if self.module.params.get('source') else []

    def judge(self, wanted, devices_mask=None):
        """Why chronelctl refuses the settings `wanted` (a dict of
        SETTING_FIELDS); None when it takes them. See judge_all."""
        return self.judge_all([(wanted, devices_mask)])[0]

    def judge_all(self, asked):
        """For each (wanted, devices_mask) of `asked`: why chronelctl refuses
        the settings `wanted` (a dict of SETTING_FIELDS), judged with
        `devices_mask` when no mask is asked and that mask is itself good,
        as `chronelctl apply` judges a plan row; None when it takes them.
        One chronelctl run for all of them; sends nothing.

        apply reads and judges its whole plan before it opens the network,
        and names every bad line. Given a range that it refuses to search
        (loopback), it then stops with status 2: its plan's verdict is the
        only one it gives."""
        # Each asked entry's plan lines: its values (under the device's mask
        # when that counts), then the device's mask alone, which tells
        # whether the mask was one apply judges with.
        lines, first_line = [], []
        for wanted, devices_mask in asked:
            first_line.append(len(lines) + 2)  # line 1 is the header
            if devices_mask is None:
                lines.append(wanted)
            elif 'mask' in wanted or ('ip' not in wanted and 'gateway' not in wanted):
                first_line[-1] = None  # the values alone were judged: the device's mask adds nothing
            else:
                lines += [dict(wanted, mask=devices_mask), dict(mask=devices_mask)]
        if not lines:
            return [None] * len(asked)
        self.check_version()
        with tempfile.NamedTemporaryFile('w', suffix='.csv', dir=self.module.tmpdir, delete=False) as plan:
            plan.write('device,mode,ip,mask,gateway\n')
            for line in lines:
                plan.write(','.join(['0.0.0.1'] + [line.get(field) or '' for field in SETTING_FIELDS]) + '\n')
        try:
            argv = [self.program, 'apply', plan.name, '--dry-run', '--sweep', '127.0.0.1/32']
            status, out, err = self.module.run_command(argv)
        finally:
            os.unlink(plan.name)
        if status != BAD_USAGE:
            self.fail('chronelctl apply did not judge the values as expected (exit status %d): %s' % (
                status, err.strip() or out.strip() or 'no reason given'), cmd=argv, rc=status)
        problems = {}
        for line in err.splitlines():
            found = re.search(re.escape(plan.name) + r': line (\d+): (.*)$', line)
            if found:
                problems[int(found.group(1))] = found.group(2)
        if not problems and '127.0.0.1/32' not in err:
            self.fail('chronelctl apply did not judge the values: %s' % (err.strip() or 'no reason given'),
                      cmd=argv, rc=status)
        verdicts = []
        for (wanted, devices_mask), line in zip(asked, first_line):
            if line is None or line not in problems:
                verdicts.append(None)
            elif devices_mask is None:
                verdicts.append(problems[line])
            elif line + 1 in problems:
                verdicts.append(None)  # the device's own mask is no mask: apply judges without it
            else:
                verdicts.append('%s (its mask is %s)' % (problems[line], devices_mask))
        return verdicts


def device_from_row(address, row):
    """One device as the modules return it, from a row of search --details,
    search or show."""
    device = dict(address=address, status=row.get('status') or 'ok')
    device.update((column, row.get(column)) for column in SETTING_COLUMNS)
    device['error'] = row.get('error') or ''
    device['conflict'] = row.get('conflict') is True
    return device


def settings_of(device):
    """The settings a module compares and changes."""
    return {field: device.get(field) for field in SETTING_FIELDS}


def describe(device):
    """'198.19.1.10 (02:00:C6:13:01:0A)', or the address alone without a MAC."""
    return '%s (%s)' % (device['address'], device['mac']) if device.get('mac') else device['address']


def claimants(devices, address):
    """The devices of a search that answer from, or claim, `address`."""
    return [d for d in devices if d['address'] == address or d.get('claim') == address]


def refuse_conflict_at(chronelctl, address, wait, repeat, what):
    """Fails, sending nothing, when a search of the segment hears another
    device answering from, or claiming, `address` (see refuse_conflict).
    The search reads no settings; only a conflict is searched again with
    them, to name each device by its MAC."""
    devices, diagnostics = chronelctl.search(wait, repeat, details=False)
    heard = claimants(devices, address)
    if len(heard) > 1 or any(device['conflict'] for device in heard):
        devices, diagnostics = chronelctl.search(wait, repeat, details=True)
        heard = claimants(devices, address) or heard
    if heard:
        refuse_conflict(chronelctl.module, devices, heard[0], what)


def conflict_of(devices, device, what):
    """The refusal (msg and facts) when `device` of a search shares its
    address with another device, or chronelctl flags a conflict for it: a
    change or a reset sent to that address may reach either device. None
    when it has its address to itself."""
    others = [d for d in claimants(devices, device['address']) if d is not device]
    if device.get('claim'):
        others += [d for d in claimants(devices, device['claim']) if d is not device and d not in others]
    if device['mac']:
        others += [d for d in devices if d['mac'] == device['mac'] and d is not device and d not in others]
    if not others and not device['conflict']:
        return None
    named = ', '.join(describe(d) for d in [device] + others)
    msg = '%s: address conflict: %s %s; %s to either: give every device an address of its own first' % (
        device['address'], named, 'answer there' if others else 'is flagged by chronelctl search', what)
    return msg, dict(changes=[], conflict=True, claimants=[describe(d) for d in [device] + others])


def refuse_conflict(module, devices, device, what):
    """Fails the module, sending nothing, on a conflict of `device` (see conflict_of)."""
    conflict = conflict_of(devices, device, what)
    if conflict:
        msg, facts = conflict
        module.fail_json(msg=msg, **facts)
