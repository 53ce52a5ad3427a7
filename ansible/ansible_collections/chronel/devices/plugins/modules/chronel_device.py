# SPDX-License-Identifier: MIT
# Devices brought to the settings they should have, one or a list per task,
# through chronelctl search, show and set --verify on the site's host.

DOCUMENTATION = r'''
module: chronel_device
short_description: Set the network settings of Chronel devices
version_added: 2.2.0
description:
  - Reads the settings of a device and sends only the settings that differ from those wanted, with
    C(chronelctl set --verify). Each acknowledgement is checked and the settings are read back.
  - Name one device (I(address) or I(mac), with the settings), or give a whole list in I(devices). A list
    costs one module run, one search and one judgement of the values for all its devices, then one
    C(chronelctl set --verify) per device that differs. Prefer it to a loop over devices, where each device
    pays for a module run and a search of its own. Every rule below holds for each device of a list, and a
    device that fails fails only its own entry.
  - Name the device by its I(mac) when you can. A MAC is the safe way to name a device, because two devices
    can be given one address by mistake, and an address then names neither of them for sure.
  - "Before it sends anything the module checks, in this order: that chronelctl on the managed host prints the
    JSON output schema these modules read (version 2.x); that every asked value could be held by a device
    at all (a mask with holes or a multicast gateway is refused before even a search is sent); that a search
    of the managed host's segment finds no other device answering from, or claiming, the device's address
    and no other address answering with its MAC (an I(address) no device answers the search from, such as
    one past a router, is read directly, without this check); and that the asked address and gateway are no
    subnet's own or broadcast address under the mask asked, or the device's own mask when none is asked.
    A value or a device that fails a check fails the task with the reason, and nothing is sent to it."
  - "An address conflict (two devices at one address, or one MAC at two addresses) fails the task, naming
    every device involved (I(claimants)); no setting is sent to either. Give each device an address of its own
    first (by MAC, or at the device)."
  - Idempotent. A device that already holds every wanted setting is not sent anything, and the task
    reports C(changed=false).
  - In check mode the device is read but no setting is sent; the task reports what would change.
  - With C(--diff) the settings before and after are shown.
  - A setting the device acknowledges as taking effect after a restart, and that does not read back yet,
    is reported in I(pending), not as a failure.
  - A device that does not answer, refuses a setting, or does not read back what it acknowledged fails its own
    task (with I(devices), its own entry and so the task), with the reason. C(changed) is then true only when the device acknowledged some setting, and
    I(after) is what the device holds, not what was asked.
  - The output of chronelctl must answer every setting sent, one row each, as its schema documents; output
    that does not (none, or not JSON) fails the task.
options:
  devices:
    description:
      - Several devices, each with its own settings, in one task (see the description). Not with I(address),
        I(mac), I(mode), I(ip), I(mask) or I(gateway), which name one device.
      - Two entries that name one device fail both, with nothing sent to it.
    type: list
    elements: dict
    suboptions:
      address:
        description:
          - The device's current IPv4 address, as the top-level I(address). A device the search does not hear
            (past a router) is read at it directly.
        type: str
      mac:
        description:
          - The device's MAC, as the top-level I(mac).
        type: str
      mode:
        description: As the top-level I(mode).
        type: str
        choices: [static, dhcp]
      ip:
        description: As the top-level I(ip).
        type: str
      mask:
        description: As the top-level I(mask).
        type: str
      gateway:
        description: As the top-level I(gateway).
        type: str
  address:
    description:
      - The device's current IPv4 address. Give I(mac) instead when I(ip) changes the address, so that
        a second run still finds the device, and wherever two devices may share an address.
    type: str
  mac:
    description:
      - The device's MAC (C(02:00:C6:13:01:0A), C(02-00-c6-13-01-0a) or C(0200C613010A)); the device is
        found by a search on the managed host's segment.
    type: str
  mode:
    description:
      - The address mode the device should use.
    type: str
    choices: [static, dhcp]
  ip:
    description:
      - The IPv4 address the device should have.
    type: str
  mask:
    description:
      - The subnet mask the device should have (its last field at most 252).
    type: str
  gateway:
    description:
      - The gateway the device should have.
    type: str
  wait:
    description:
      - Milliseconds to listen for answers to the search that finds the device (by I(mac)) or any other device
        at its address (by I(address)).
    type: int
    default: 1000
  repeat:
    description:
      - Searches to send, spaced over I(wait), with the answers merged (see
        chronel.devices.chronel_device_info).
    type: int
    default: 1
extends_documentation_fragment:
  - chronel.devices.chronelctl
attributes:
  check_mode:
    support: full
    description: The device is read; no setting is sent.
  diff_mode:
    support: full
    description: The settings before and after.
seealso:
  - module: chronel.devices.chronel_device_info
  - module: chronel.devices.chronel_factory_reset
author:
  - Chronel developers
'''

EXAMPLES = r'''
- name: Commission a site's devices, in one task
  chronel.devices.chronel_device:
    devices:
      - {mac: 02:00:C6:13:01:0A, mode: static, ip: 198.19.1.100, mask: 255.255.255.0, gateway: 198.19.1.1}
      - {address: 198.19.1.11, gateway: 198.19.1.1}
      - {address: 198.19.1.12, mode: dhcp}
  register: commissioned

- name: Give every address of a list the site's gateway, in one task
  chronel.devices.chronel_device:
    devices: >-
      [{% for address in site_addresses %}{"address": "{{ address }}", "gateway": "{{ site_gateway }}"},{% endfor %}]

- name: Move one device, found by its MAC, to a new static address
  chronel.devices.chronel_device:
    mac: 02:00:C6:13:01:0A
    mode: static
    ip: 198.19.1.100
    mask: 255.255.255.0
    gateway: 198.19.1.1

- name: See what would change, without sending anything
  chronel.devices.chronel_device:
    address: 198.19.1.11
    mode: dhcp
  check_mode: true
  diff: true
'''

RETURN = r'''
results:
  description:
    - With I(devices), one result per entry, in the order given. Each has the keys below that a single
      device returns (C(device), C(mac), C(before), C(after), C(changes), C(claimants), C(pending)), plus
      C(changed), C(entry) (the entry as given) and, for an entry that failed, C(failed) and C(msg).
    - The task fails when an entry failed, and is C(changed) when any device acknowledged a change.
  returned: with I(devices), unless the task failed before any device was looked for
  type: list
  elements: dict
  sample: [{entry: {address: 198.19.1.10, gateway: 198.19.1.254}, changed: true, device: 198.19.1.10,
            mac: 02:00:C6:13:01:0A, before: {mode: static, ip: 198.19.1.10, mask: 255.255.255.0, gateway: 198.19.1.1},
            after: {mode: static, ip: 198.19.1.10, mask: 255.255.255.0, gateway: 198.19.1.254},
            changes: [{field: gateway, value: 198.19.1.254, acknowledgement: success, verified: holds}],
            pending: false}]
device:
  description: The address the device was found at and talked to.
  returned: when the device was found
  type: str
  sample: 198.19.1.10
mac:
  description: The device's MAC.
  returned: when the device was found
  type: str
  sample: 02:00:C6:13:01:0A
before:
  description: The settings read before any change.
  returned: when the device was found
  type: dict
  sample: {mode: static, ip: 198.19.1.10, mask: 255.255.255.0, gateway: 198.19.1.1}
after:
  description:
    - The settings the device holds after the task, as read back (in check mode, would have).
    - A setting the device refused, or did not answer, keeps the value it had.
  returned: when the device was found
  type: dict
  sample: {mode: static, ip: 198.19.1.10, mask: 255.255.255.0, gateway: 198.19.1.254}
changes:
  description: Each setting sent (in check mode, that would be sent), in the order sent, with the device's answer.
  returned: always
  type: list
  elements: dict
  contains:
    field:
      description: C(mode), C(mask), C(gateway) or C(ip).
      type: str
    value:
      description: The value sent.
      type: str
    acknowledgement:
      description: The device's answer (C(success), C(takes effect after restart), ...); absent in check mode.
      type: str
    verified:
      description: What reading back found (C(holds), C(pending)); absent in check mode.
      type: str
  sample: [{field: gateway, value: 198.19.1.254, acknowledgement: success, verified: holds}]
claimants:
  description: The devices of an address conflict, each as its address and MAC, when one failed the task.
  returned: on an address conflict
  type: list
  elements: str
  sample: [198.19.1.10 (02:00:C6:13:01:0A), 198.19.1.10 (02:00:C6:13:01:99)]
pending:
  description: Some setting takes effect only after the device restarts.
  returned: always
  type: bool
  sample: false
'''

import ipaddress

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.chronel.devices.plugins.module_utils.chronelctl import (
    ACCEPTED, COMMON_ARGUMENTS, SETTING_FIELDS, Chronelctl, ChronelctlFailed, claimants, conflict_of, normalise_mac,
    settings_of)

# The order chronelctl set sends them in: the address last, so the device
# is still reachable for the others.
SEND_ORDER = ('mode', 'mask', 'gateway', 'ip')
NOTHING_SENT = 'no setting was sent'


class EntryFailed(Exception):
    """One device cannot be brought to its settings: why, and what is known of it."""

    def __init__(self, msg, **facts):
        super().__init__(msg)
        self.msg = msg
        self.facts = facts


class Entry:
    """One device asked for: how it is named, the settings wanted, and its
    result as the task returns it."""

    def __init__(self, given):
        self.given = given
        self.mac = self.address = None  # the name given, in its plain form
        self.device = None  # as read, once found
        self.wanted = {}
        self.planned = []   # (field, value) to send, in SEND_ORDER
        self.result = dict(changed=False, changes=[], pending=False)

    @property
    def name(self):
        return self.given.get('address') or self.given.get('mac')

    @property
    def failed(self):
        return bool(self.result.get('failed'))

    def fail(self, msg, **facts):
        self.result.update(facts, failed=True, msg=msg)

    def found(self, device):
        self.device = device
        before = settings_of(device)
        self.result.update(device=device['address'], mac=device['mac'], before=before, after=before)


def read_wanted(entry):
    """The entry's settings, addresses in their plain dotted form, and its
    name checked; a bad one fails the entry."""
    for field in SETTING_FIELDS:
        value = entry.given.get(field)
        if value is None:
            continue
        if field != 'mode':
            try:
                value = str(ipaddress.IPv4Address(value))
            except ValueError:
                raise EntryFailed('%s %r is not an IPv4 address; nothing was sent' % (field, value))
        entry.wanted[field] = value
    if not entry.wanted:
        raise EntryFailed('nothing to set: give mode, ip, mask or gateway')
    if entry.given.get('mac') is not None:
        entry.mac = normalise_mac(entry.given['mac'])
        if entry.mac is None:
            raise EntryFailed('mac %r is not a MAC address' % entry.given['mac'])
    else:
        try:
            entry.address = str(ipaddress.IPv4Address(entry.given['address']))
        except ValueError:
            raise EntryFailed('address %r is not an IPv4 address' % entry.given['address'])


def locate(module, chronelctl, entries):
    """Reads every entry's device after one search of the segment: by MAC
    from the search, by address from the search or, when the search did not
    hear it (past a router) or could not read it, with chronelctl show.
    A device that shares its address, or its MAC, with another, fails its
    entry with nothing sent. The search reads every device it hears
    (--details) when one read serves several entries or a MAC is asked;
    a lone address is read with show."""
    params = module.params
    by_mac = [e for e in entries if e.mac]
    by_address = [e for e in entries if not e.mac]
    details = bool(by_mac) or len(by_address) > 1
    devices, diagnostics = chronelctl.search(params['wait'], params['repeat'], details=details)
    if not details and any(len(claimants(devices, e.address)) > 1 or any(d['conflict'] for d in claimants(
            devices, e.address)) for e in by_address):
        # Only a conflict is searched again with settings, to name each device by its MAC.
        devices, diagnostics = chronelctl.search(params['wait'], params['repeat'], details=True)
    for entry in entries:
        try:
            entry.found(find(chronelctl, entry, devices, read=details))
        except EntryFailed as failure:
            entry.fail(failure.msg, **failure.facts)


def find(chronelctl, entry, devices, read):
    """The device of one entry as read now (see locate); `read` says the
    search read the settings of the devices it heard."""
    if entry.mac:
        mine = [device for device in devices if device['mac'] == entry.mac]
        if not mine:
            unread = [d['address'] for d in devices if d['status'] != 'ok']
            raise EntryFailed('%s: no device with this MAC answered the search%s' % (
                entry.mac, ' (settings not read from %s)' % ', '.join(unread) if unread else ''))
        refuse_conflict(devices, mine[0])
        if mine[0]['status'] != 'ok':
            raise EntryFailed('%s: settings not read: %s' % (mine[0]['address'], mine[0]['error']))
        return mine[0]
    heard = claimants(devices, entry.address)
    if heard:
        refuse_conflict(devices, heard[0])
        if read and heard[0]['address'] == entry.address and heard[0]['status'] == 'ok':
            return heard[0]
    device, why = chronelctl.show(entry.address)
    if device is None:
        raise EntryFailed('%s: %s' % (entry.address, why))
    return device


def refuse_conflict(devices, device):
    conflict = conflict_of(devices, device, NOTHING_SENT)
    if conflict:
        msg, facts = conflict
        raise EntryFailed(msg, **facts)


def refuse_shared_devices(entries):
    """Fails, with nothing sent, every entry whose device another entry
    also names: which entry's settings should count is not clear."""
    named = {}
    for number, entry in enumerate(entries, 1):
        if entry.device is not None and not entry.failed:
            named.setdefault(entry.device['mac'] or entry.device['address'], []).append((number, entry))
    for same in named.values():
        if len(same) > 1:
            for number, entry in same:
                entry.fail('%s: the same device as entries %s of devices; %s to it' % (
                    entry.device['address'], ' and '.join(str(n) for n, _ in same), NOTHING_SENT))


def set_arguments(address, changes, module):
    arguments = [address]
    for field, value in changes:
        if field == 'mode':
            arguments.append('--dhcp' if value == 'dhcp' else '--static')
        else:
            arguments += ['--' + field, value]
    if module.params.get('source'):
        arguments += ['--from', module.params['source']]
    return arguments + ['--verify']


def read_again(module, chronelctl, device, changes, confirmed):
    """What the device holds when its set did not confirm every setting:
    read at its new address when one was sent, else at its old one;
    `confirmed` (the settings read back) when it cannot be read."""
    moved = dict(changes).get('ip')
    try:
        with chronelctl.failures_raised():
            read, why = chronelctl.show(moved or device['address'])
            if read is None and moved:
                read, why = chronelctl.show(device['address'])
    except ChronelctlFailed as untrusted:
        read, why = None, untrusted.msg
    if read is None:
        module.warn('%s: settings not read after the set (%s): after shows only what was confirmed' % (
            device['address'], why))
        return confirmed
    return settings_of(read)


def held_after(module, chronelctl, device, changes, rows):
    """The settings the device holds after the set: what reading back
    confirmed; read again when it confirmed less than was acknowledged."""
    after = settings_of(device)
    unsure = False
    for (field, value), row in zip(changes, rows):
        if row['acknowledgement'] == 'success' and row['verified'] == 'holds':
            after[field] = value
        elif row['acknowledgement'] in ACCEPTED and row['verified'] != 'pending':
            unsure = True
    return read_again(module, chronelctl, device, changes, after) if unsure else after


def send(module, chronelctl, entry):
    """chronelctl set --verify for one device; its output must answer every
    change asked, one row each. The result says what the device acknowledged
    and holds."""
    device, changes, result = entry.device, entry.planned, entry.result
    before = result['before']
    try:
        with chronelctl.failures_raised():
            status, rows, diagnostics = chronelctl.run('set', set_arguments(device['address'], changes, module))
    except ChronelctlFailed as untrusted:
        # Whether the device took anything is not known: what it holds now is read.
        after = read_again(module, chronelctl, device, changes, before)
        entry.fail('%s: %s' % (device['address'], untrusted.msg), **dict(untrusted.facts, after=after,
                                                                         changed=after != before))
        return
    if [(row['field'], row['value']) for row in rows] != changes:
        entry.fail('%s: chronelctl set did not answer every change asked (%s), one row each: it printed %s' % (
            device['address'], ', '.join('%s %s' % change for change in changes),
            ', '.join('%s %s' % (row['field'], row['value']) for row in rows) or 'none'),
            changed=False, after=before, changes=rows)
        return
    result['changes'] = [dict(field=row['field'], value=row['value'], acknowledgement=row['acknowledgement'],
                              verified=row['verified']) for row in rows]
    result['changed'] = any(row['acknowledgement'] in ACCEPTED for row in rows)
    result['pending'] = any(row['verified'] == 'pending' for row in rows)
    result['after'] = held_after(module, chronelctl, device, changes, rows)
    errors = ['%s: %s' % (row['field'], row['error'] or row['acknowledgement'])
              for row in rows if row['error'] or row['acknowledgement'] not in ACCEPTED]
    if status != 0 or errors:
        entry.fail('%s: %s' % (device['address'], '; '.join(errors) or diagnostics or 'set failed'))
    elif result['pending']:
        module.warn('%s: some settings take effect after the device restarts' % device['address'])


def commission(module, entries):
    """Brings every entry's device to its settings, each entry failing on
    its own: every value judged (one chronelctl apply --dry-run for all)
    before anything is sent, even a search; the devices found and read
    (one search); the values judged again under each device's own mask
    when none is asked; then one set --verify per device that differs."""
    for entry in entries:
        try:
            read_wanted(entry)
        except EntryFailed as failure:
            entry.fail(failure.msg)
    chronelctl = Chronelctl(module)
    pending = [e for e in entries if not e.failed]
    for entry, problem in zip(pending, chronelctl.judge_all([(e.wanted, None) for e in pending]) if pending else []):
        if problem:
            entry.fail('%s; nothing was sent' % problem)
    pending = [e for e in entries if not e.failed]
    if pending:
        locate(module, chronelctl, pending)
    refuse_shared_devices(entries)
    found = [e for e in entries if not e.failed]
    for entry, problem in zip(found, chronelctl.judge_all([(e.wanted, e.result['before']['mask']) for e in found])):
        if problem:
            entry.fail('%s: %s; nothing was sent to it' % (entry.device['address'], problem))
    for entry in entries:
        if entry.failed:
            continue
        before = entry.result['before']
        entry.planned = [(f, entry.wanted[f]) for f in SEND_ORDER if f in entry.wanted and before[f] != entry.wanted[f]]
        entry.result.update(changed=bool(entry.planned), after=dict(before, **dict(entry.planned)),
                            changes=[dict(field=f, value=v) for f, v in entry.planned])
        if entry.planned and not module.check_mode:
            send(module, chronelctl, entry)


def diff_of(entry):
    address = entry.result['device']
    return dict(before=entry.result['before'], after=entry.result['after'], before_header=address,
                after_header=address)


def main():
    setting_options = dict(
        mode=dict(type='str', choices=['static', 'dhcp']),
        ip=dict(type='str'),
        mask=dict(type='str'),
        gateway=dict(type='str'))
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type='str'),
            mac=dict(type='str'),
            devices=dict(type='list', elements='dict', options=dict(
                address=dict(type='str'), mac=dict(type='str'), **setting_options),
                required_one_of=[('address', 'mac')], mutually_exclusive=[('address', 'mac')]),
            wait=dict(type='int', default=1000),
            repeat=dict(type='int', default=1),
            **dict(setting_options, **COMMON_ARGUMENTS)),
        required_one_of=[('address', 'mac', 'devices')],
        mutually_exclusive=[('address', 'mac', 'devices')] + [('devices', field) for field in SETTING_FIELDS],
        supports_check_mode=True)
    listed = module.params['devices'] is not None
    given = module.params['devices'] if listed else [
        dict((key, module.params[key]) for key in ('address', 'mac') + SETTING_FIELDS)]
    entries = [Entry(dict((key, value) for key, value in one.items() if value is not None)) for one in given]
    commission(module, entries)

    if not listed:
        # The single form returns its one device's result as it is.
        result = entries[0].result
        if module._diff and 'device' in result:
            result['diff'] = diff_of(entries[0])
        (module.fail_json if result.get('failed') else module.exit_json)(**result)
    results = [dict(e.result, entry=e.given) for e in entries]
    outcome = dict(changed=any(e.result['changed'] for e in entries), results=results)
    if module._diff:
        outcome['diff'] = [diff_of(e) for e in entries if 'device' in e.result]
    failed = [e for e in entries if e.failed]
    if failed:
        module.fail_json(msg='%d of %d devices failed: %s' % (len(failed), len(entries), '; '.join(
            '%s: %s' % (e.name, e.result['msg']) for e in failed)), **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
