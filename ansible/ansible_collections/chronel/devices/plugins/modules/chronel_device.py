# SPDX-License-Identifier: MIT
# One device brought to the settings it should have, through chronelctl show
# and set --verify on the site's host.

DOCUMENTATION = r'''
module: chronel_device
short_description: Set the network settings of one Chronel device
version_added: 2.2.0
description:
  - Reads the settings of one device and sends only the settings that differ from those wanted, with
    C(chronelctl set --verify). Each acknowledgement is checked and the settings are read back.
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
    task, with the reason. C(changed) is then true only when the device acknowledged some setting, and
    I(after) is what the device holds, not what was asked.
  - The output of chronelctl must answer every setting sent, one row each, as its schema documents; output
    that does not (none, or not JSON) fails the task.
options:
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
- name: Give every device of the site the site's gateway
  chronel.devices.chronel_device:
    address: "{{ item.address }}"
    gateway: "{{ site_gateway }}"
  loop: "{{ site.devices }}"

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
    ACCEPTED, COMMON_ARGUMENTS, SETTING_FIELDS, Chronelctl, normalise_mac, refuse_conflict, refuse_conflict_at,
    settings_of)

# The order chronelctl set sends them in: the address last, so the device
# is still reachable for the others.
SEND_ORDER = ('mode', 'mask', 'gateway', 'ip')


def wanted_settings(module):
    """The settings asked for, addresses in their plain dotted form."""
    wanted = {}
    for field in SETTING_FIELDS:
        value = module.params[field]
        if value is None:
            continue
        if field != 'mode':
            try:
                value = str(ipaddress.IPv4Address(value))
            except ValueError:
                module.fail_json(msg='%s %r is not an IPv4 address; nothing was sent' % (field, value), changes=[])
        wanted[field] = value
    if not wanted:
        module.fail_json(msg='nothing to set: give mode, ip, mask or gateway', changes=[])
    return wanted


def find_device(module, chronelctl):
    """The device as read now, after a search of the segment found no
    other device at its address: found by MAC in that search, or asked at
    its address."""
    params = module.params
    if params['mac'] is not None:
        mac = normalise_mac(params['mac'])
        if mac is None:
            module.fail_json(msg='mac %r is not a MAC address' % params['mac'], changes=[])
        devices, diagnostics = chronelctl.search(params['wait'], params['repeat'], details=True)
        mine = [device for device in devices if device['mac'] == mac]
        if not mine:
            unread = [d['address'] for d in devices if d['status'] != 'ok']
            module.fail_json(msg='%s: no device with this MAC answered the search%s' % (
                mac, ' (settings not read from %s)' % ', '.join(unread) if unread else ''), changes=[], pending=False)
        refuse_conflict(module, devices, mine[0], 'no setting was sent')
        if mine[0]['status'] != 'ok':
            module.fail_json(msg='%s: settings not read: %s' % (mine[0]['address'], mine[0]['error']), changes=[],
                             pending=False)
        return mine[0]
    address = params['address']
    try:
        address = str(ipaddress.IPv4Address(address))
    except ValueError:
        module.fail_json(msg='address %r is not an IPv4 address' % address, changes=[])
    refuse_conflict_at(chronelctl, address, params['wait'], params['repeat'], 'no setting was sent')
    device, why = chronelctl.show(address)
    if device is None:
        module.fail_json(msg='%s: %s' % (address, why), changes=[], pending=False)
    return device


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


def held_after(module, chronelctl, device, changes, rows):
    """The settings the device holds after the set: what reading back
    confirmed; read again at its (new) address when it confirmed less
    than was acknowledged."""
    after = settings_of(device)
    unsure = False
    for (field, value), row in zip(changes, rows):
        if row['acknowledgement'] == 'success' and row['verified'] == 'holds':
            after[field] = value
        elif row['acknowledgement'] in ACCEPTED and row['verified'] != 'pending':
            unsure = True
    if not unsure:
        return after
    moved = dict(changes).get('ip')
    read, why = chronelctl.show(moved or device['address'])
    if read is None and moved:
        read, why = chronelctl.show(device['address'])
    if read is None:
        module.warn('%s: settings not read after the set (%s): after shows only what was confirmed' % (
            device['address'], why))
        return after
    return settings_of(read)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type='str'),
            mac=dict(type='str'),
            mode=dict(type='str', choices=['static', 'dhcp']),
            ip=dict(type='str'),
            mask=dict(type='str'),
            gateway=dict(type='str'),
            wait=dict(type='int', default=1000),
            repeat=dict(type='int', default=1),
            **COMMON_ARGUMENTS),
        required_one_of=[('address', 'mac')],
        mutually_exclusive=[('address', 'mac')],
        supports_check_mode=True)
    wanted = wanted_settings(module)
    chronelctl = Chronelctl(module)
    # What no device can hold is refused before anything is sent, even a search.
    problem = chronelctl.judge(wanted)
    if problem:
        module.fail_json(msg='%s; nothing was sent' % problem, changes=[], pending=False)
    device = find_device(module, chronelctl)
    before = settings_of(device)
    problem = chronelctl.judge(wanted, devices_mask=before['mask'])
    if problem:
        module.fail_json(msg='%s: %s; nothing was sent to it' % (device['address'], problem), device=device['address'],
                         mac=device['mac'], before=before, after=before, changes=[], pending=False)
    changes = [(field, wanted[field]) for field in SEND_ORDER if field in wanted and before[field] != wanted[field]]
    after = dict(before, **dict(changes))
    result = dict(changed=bool(changes), device=device['address'], mac=device['mac'], before=before, after=after,
                  changes=[dict(field=f, value=v) for f, v in changes], pending=False)
    if module._diff:
        result['diff'] = dict(before=before, after=after, before_header=device['address'],
                              after_header=device['address'])
    if not changes or module.check_mode:
        module.exit_json(**result)

    status, rows, diagnostics = chronelctl.run('set', set_arguments(device['address'], changes, module))
    if [(row['field'], row['value']) for row in rows] != changes:
        module.fail_json(msg='%s: chronelctl set did not answer every change asked (%s), one row each: '
                             'it printed %s' % (
            device['address'], ', '.join('%s %s' % change for change in changes),
            ', '.join('%s %s' % (row['field'], row['value']) for row in rows) or 'none'),
            **dict(result, changed=False, after=before, changes=rows))
    result['changes'] = [dict(field=row['field'], value=row['value'], acknowledgement=row['acknowledgement'],
                              verified=row['verified']) for row in rows]
    result['changed'] = any(row['acknowledgement'] in ACCEPTED for row in rows)
    result['pending'] = any(row['verified'] == 'pending' for row in rows)
    result['after'] = held_after(module, chronelctl, device, changes, rows)
    if module._diff:
        result['diff']['after'] = result['after']
    errors = ['%s: %s' % (row['field'], row['error'] or row['acknowledgement'])
              for row in rows if row['error'] or row['acknowledgement'] not in ACCEPTED]
    if status != 0 or errors:
        module.fail_json(msg='%s: %s' % (device['address'], '; '.join(errors) or diagnostics or 'set failed'),
                         **result)
    if result['pending']:
        module.warn('%s: some settings take effect after the device restarts' % device['address'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
