# SPDX-License-Identifier: MIT
# The factory reset of one device, through chronelctl reset --yes on the
# site's host; only when the task says so in so many words.

DOCUMENTATION = r'''
module: chronel_factory_reset
short_description: Return one Chronel device to its factory settings
version_added: 2.2.0
description:
  - Sends the factory reset to one device, found by its MAC (a search on the managed host's segment) or by
    its address, with C(chronelctl reset --yes), and checks the acknowledgement.
  - Every setting of the device returns to the factory's, and the device may then answer on another
    address. Nothing is sent unless C(confirm=true).
  - Name the device by its I(mac) when you can. A MAC is the safe way to name a device, since two devices can
    be given one address by mistake.
  - "Before it sends the reset the module checks that chronelctl on the managed host prints the JSON output
    schema these modules read (version 2.x), and searches the managed host's segment: the reset is refused
    when another device answers from, or claims, the device's address, or its MAC answers from another
    address too (an address conflict); the task then fails naming every device involved, and no reset is
    sent to any of them. An I(address) no device answers the search from (one past a router) is sent the
    reset without that check."
  - Reports C(changed=true) only when the device acknowledged the reset; a refused or unanswered reset fails
    the task with the reason, and so does output of chronelctl that is not the JSON its schema documents.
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
      - Milliseconds to listen for answers to the search that finds the device (by I(mac)) or any other device
        at its address (by I(address)).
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
claimants:
  description: The devices of an address conflict, each as its address and MAC, when one failed the task.
  returned: on an address conflict
  type: list
  elements: str
  sample: [198.19.1.10 (02:00:C6:13:01:0A), 198.19.1.10 (02:00:C6:13:01:99)]
'''

import ipaddress

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.chronel.devices.plugins.module_utils.chronelctl import (
    ACCEPTED, COMMON_ARGUMENTS, Chronelctl, normalise_mac, refuse_conflict, refuse_conflict_at)


def target_address(module, chronelctl):
    """The address to send the reset to, after a search of the segment found
    no other device at it."""
    params = module.params
    if params['mac'] is None:
        try:
            address = str(ipaddress.IPv4Address(params['address']))
        except ValueError:
            module.fail_json(msg='address %r is not an IPv4 address' % params['address'])
        refuse_conflict_at(chronelctl, address, params['wait'], 1, 'the reset was not sent')
        return address
    mac = normalise_mac(params['mac'])
    if mac is None:
        module.fail_json(msg='mac %r is not a MAC address' % params['mac'])
    devices, diagnostics = chronelctl.search(params['wait'], 1, details=True)
    mine = [device for device in devices if device['mac'] == mac]
    if not mine:
        module.fail_json(msg='%s: no device with this MAC answered the search' % mac)
    refuse_conflict(module, devices, mine[0], 'the reset was not sent')
    return mine[0]['address']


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
    status, rows, diagnostics = chronelctl.run('reset', [address, '--yes'] + chronelctl.from_arguments())
    if len(rows) != 1:
        module.fail_json(msg='%s: chronelctl reset printed %d rows, not the one that answers the reset' % (
            address, len(rows)), device=address)
    acknowledgement, error = rows[0]['acknowledgement'], rows[0]['error']
    if status != 0 or acknowledgement not in ACCEPTED:
        module.fail_json(msg='%s: %s' % (address, error or diagnostics or acknowledgement or 'reset failed'),
                         device=address, acknowledgement=acknowledgement)
    module.exit_json(changed=True, device=address, acknowledgement=acknowledgement)


if __name__ == '__main__':
    main()
