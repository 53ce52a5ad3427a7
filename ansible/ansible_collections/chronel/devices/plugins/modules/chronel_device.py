# SPDX-License-Identifier: MIT
# One device brought to the settings it should have, through chronelctl show
# and set --verify on the site's host.

from __future__ import annotations

DOCUMENTATION = r'''
module: chronel_device
short_description: Set the network settings of one Chronel device
version_added: 2.2.0
description:
  - Reads the settings of one device, found by its MAC (a search on the managed host's segment) or by its
    current address, and sends only the settings that differ from those wanted, with C(chronelctl set
    --verify). Each acknowledgement is checked and the settings are read back.
  - Idempotent. A device that already holds every wanted setting is not sent anything, and the task
    reports C(changed=false).
  - In check mode the device is read but no setting is sent; the task reports what would change.
  - With C(--diff) the settings before and after are shown.
  - A setting the device acknowledges as taking effect after a restart, and that does not read back yet,
    is reported in I(pending), not as a failure.
  - A device that does not answer, refuses a setting, or does not read back what it acknowledged fails
    its own task, with the reason.
options:
  address:
    description:
      - The device's current IPv4 address. Give I(mac) instead when I(ip) changes the address, so that
        a second run still finds the device.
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
      - Milliseconds to listen for answers when the device is found by I(mac).
    type: int
    default: 1000
  repeat:
    description:
      - Searches to send when the device is found by I(mac), with the answers merged (see
        chronel.devices.chronel_inventory).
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
  - module: chronel.devices.chronel_inventory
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
  description: The settings the device has after the task (in check mode, would have).
  returned: when the device was found
  type: dict
  sample: {mode: static, ip: 198.19.1.10, mask: 255.255.255.0, gateway: 198.19.1.254}
changes:
  description: Each setting sent (in check mode, that would be sent), in the order sent.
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
pending:
  description: Some setting takes effect only after the device restarts.
  returned: always
  type: bool
  sample: false
'''

import ipaddress

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.chronel.devices.plugins.module_utils.chronelctl import (
    COMMON_ARGUMENTS, SETTING_FIELDS, Chronelctl, normalise_mac, settings_of)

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
                module.fail_json(msg='%s %r is not an IPv4 address' % (field, value))
        wanted[field] = value
    if not wanted:
        module.fail_json(msg='nothing to set: give mode, ip, mask or gateway')
    return wanted


def find_device(module, chronelctl):
    """The device as read now: found by MAC through a search, or asked at its address."""
    if module.params['mac'] is not None:
        mac = normalise_mac(module.params['mac'])
        if mac is None:
            module.fail_json(msg='mac %r is not a MAC address' % module.params['mac'])
        devices, diagnostics = chronelctl.inventory(module.params['wait'], module.params['repeat'])
        for device in devices:
            if device['mac'] == mac and device['status'] == 'ok':
                return device
        unread = [d['address'] for d in devices if d['status'] != 'ok']
        module.fail_json(msg='%s: no device with this MAC answered the search%s' % (
            mac, ' (settings not read from %s)' % ', '.join(unread) if unread else ''), changes=[], pending=False)
    address = module.params['address']
    try:
        ipaddress.IPv4Address(address)
    except ValueError:
        module.fail_json(msg='address %r is not an IPv4 address' % address)
    device, why = chronelctl.show(address)
    if device is None:
        module.fail_json(msg='%s: %s' % (address, why), changes=[], pending=False)
    return device


def set_arguments(address, changes):
    arguments = [address]
    for field, value in changes:
        if field == 'mode':
            arguments.append('--dhcp' if value == 'dhcp' else '--static')
        else:
            arguments += ['--' + field, value]
    return arguments + ['--verify']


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
    device = find_device(module, chronelctl)
    before = settings_of(device)
    changes = [(field, wanted[field]) for field in SEND_ORDER if field in wanted and before[field] != wanted[field]]
    after = dict(before, **dict(changes))
    result = dict(changed=bool(changes), device=device['address'], mac=device['mac'], before=before, after=after,
                  changes=[dict(field=f, value=v) for f, v in changes], pending=False)
    if module._diff:
        result['diff'] = dict(before=before, after=after, before_header=device['address'],
                              after_header=device['address'])
    if not changes or module.check_mode:
        module.exit_json(**result)

    status, rows, diagnostics = chronelctl.run('set', set_arguments(device['address'], changes))
    result['changes'] = [dict(field=row.get('field'), value=row.get('value'),
                              acknowledgement=row.get('acknowledgement'), verified=row.get('verified'))
                         for row in rows]
    result['pending'] = any(row.get('verified') == 'pending' for row in rows)
    errors = ['%s: %s' % (row.get('field'), row.get('error')) for row in rows if row.get('error')]
    if status != 0 or errors:
        module.fail_json(msg='%s: %s' % (device['address'], '; '.join(errors) or diagnostics or 'set failed'),
                         **result)
    if result['pending']:
        module.warn('%s: some settings take effect after the device restarts' % device['address'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
