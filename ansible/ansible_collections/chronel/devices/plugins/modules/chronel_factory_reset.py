# SPDX-License-Identifier: MIT
# The factory reset of one device, through chronelctl reset --yes on the
# site's host; only when the task says so in so many words.

from __future__ import annotations

DOCUMENTATION = r'''
module: chronel_factory_reset
short_description: Return one Chronel device to its factory settings
version_added: 2.2.0
description:
  - Sends the factory reset to one device, found by its MAC (a search on the managed host's segment) or by
    its address, with C(chronelctl reset --yes), and checks the acknowledgement.
  - Every setting of the device returns to the factory's, and the device may then answer on another
    address. Nothing is sent unless C(confirm=true).
  - Always reports C(changed=true) when sent, since a reset cannot be judged by the settings read before it.
  - In check mode the device is looked for but nothing is sent.
options:
  address:
    description:
      - The device's current IPv4 address.
    type: str
  mac:
    description:
      - The device's MAC; the device is found by a search on the managed host's segment.
    type: str
  confirm:
    description:
      - Must be C(true) for the reset to be sent; without it the task fails and nothing is sent.
    type: bool
    required: true
  wait:
    description:
      - Milliseconds to listen for answers when the device is found by I(mac).
    type: int
    default: 1000
extends_documentation_fragment:
  - chronel.devices.chronelctl
attributes:
  check_mode:
    support: full
    description: The device is looked for; the reset is not sent.
  diff_mode:
    support: none
seealso:
  - module: chronel.devices.chronel_device
author:
  - Chronel developers
'''

EXAMPLES = r'''
- name: Return a replaced unit to its factory settings before it is shipped back
  chronel.devices.chronel_factory_reset:
    mac: 02:00:C6:13:01:0A
    confirm: true
'''

RETURN = r'''
device:
  description: The address the reset was sent to.
  returned: when the device was found
  type: str
  sample: 198.19.1.10
acknowledgement:
  description: The device's answer to the reset (C(success), ...); absent in check mode.
  returned: when sent
  type: str
  sample: success
'''

import ipaddress

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.chronel.devices.plugins.module_utils.chronelctl import (
    COMMON_ARGUMENTS, Chronelctl, normalise_mac)


def target_address(module, chronelctl):
    if module.params['mac'] is None:
        try:
            return str(ipaddress.IPv4Address(module.params['address']))
        except ValueError:
            module.fail_json(msg='address %r is not an IPv4 address' % module.params['address'])
    mac = normalise_mac(module.params['mac'])
    if mac is None:
        module.fail_json(msg='mac %r is not a MAC address' % module.params['mac'])
    devices, diagnostics = chronelctl.inventory(module.params['wait'])
    for device in devices:
        if device['mac'] == mac:
            return device['address']
    module.fail_json(msg='%s: no device with this MAC answered the search' % mac)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            address=dict(type='str'),
            mac=dict(type='str'),
            confirm=dict(type='bool', required=True),
            wait=dict(type='int', default=1000),
            **COMMON_ARGUMENTS),
        required_one_of=[('address', 'mac')],
        mutually_exclusive=[('address', 'mac')],
        supports_check_mode=True)
    if not module.params['confirm']:
        module.fail_json(msg='a factory reset returns every setting of the device to the factory\'s; '
                             'nothing was sent: set confirm: true to send it')
    chronelctl = Chronelctl(module)
    address = target_address(module, chronelctl)
    if module.check_mode:
        found, why = chronelctl.show(address) if module.params['mac'] is None else (True, '')
        if not found:
            module.fail_json(msg='%s: %s' % (address, why), device=address)
        module.exit_json(changed=True, device=address)
    status, rows, diagnostics = chronelctl.run('reset', [address, '--yes'])
    acknowledgement = rows[0].get('acknowledgement') if rows else None
    error = rows[0].get('error') if rows else None
    if status != 0:
        module.fail_json(msg='%s: %s' % (address, error or diagnostics or acknowledgement or 'reset failed'),
                         device=address, acknowledgement=acknowledgement)
    module.exit_json(changed=True, device=address, acknowledgement=acknowledgement)


if __name__ == '__main__':
    main()
