# SPDX-License-Identifier: MIT
# The devices of a site with their settings, from chronelctl search --details
# on the site's host.

DOCUMENTATION = r'''
module: chronel_device_info
short_description: List the Chronel devices of a site with their network settings
version_added: 2.2.0
description:
  - Runs C(chronelctl search --details) on the managed host, a search broadcast on the host's segment, then
    every answering device's settings (address mode, IPv4 address, mask, gateway, MAC) read.
  - Changes nothing, so it runs the same in check mode.
  - Every device that answers is listed once, however often and from however many local addresses it was
    heard; two devices answering from one address are listed apart, each with its MAC.
  - "An address conflict, as chronelctl search flags it (two devices that claim one address, or one MAC heard
    from two addresses), marks each device involved with C(conflict=true), lists the address in I(conflicts)
    and gives a warning; I(fail_on_conflict) makes the task fail instead. Such an address names no device for
    sure: name those devices by MAC in M(chronel.devices.chronel_device), which refuses to change either while
    the conflict lasts."
  - A device that answers the search but whose settings cannot be read is listed with its error, and the
    task still succeeds; I(fail_on_unread) makes it fail instead.
  - The output of chronelctl must be the well-formed JSON its schema documents; anything else (none, an exit
    status that reports a failure without JSON) fails the task, rather than listing no device.
  - Formerly named C(chronel_inventory); that name still works.
options:
  wait:
    description:
      - Milliseconds to listen for answers to the search.
    type: int
    default: 1000
  repeat:
    description:
      - Searches to send, spaced over I(wait), with the answers merged. On a lossy link one search datagram
        can be lost with every answer it would have brought; a few searches make that unlikely.
    type: int
    default: 1
  fail_on_unread:
    description:
      - Fail when some device answered the search but its settings could not be read.
    type: bool
    default: false
  fail_on_conflict:
    description:
      - Fail when the search found an address conflict.
    type: bool
    default: false
extends_documentation_fragment:
  - chronel.devices.chronelctl
attributes:
  check_mode:
    support: full
    description: Only reads; it runs the same in check mode.
  diff_mode:
    support: none
author:
  - Chronel developers
'''

EXAMPLES = r'''
- name: List the devices of every site
  chronel.devices.chronel_device_info:
    wait: 1500
  register: site

- name: Show how many were found
  ansible.builtin.debug:
    msg: "{{ site.devices | length }} devices at {{ inventory_hostname }}"

- name: Over a lossy link, search four times and allow more tries per step
  chronel.devices.chronel_device_info:
    repeat: 4
    wait: 2000
    retries: 6
'''

RETURN = r'''
devices:
  description: Every device that answered, once per answering address and MAC, in the order heard.
  returned: always
  type: list
  elements: dict
  contains:
    address:
      description: The address the device answered from; the one to give chronel_device.
      type: str
      sample: 198.19.1.10
    status:
      description: C(ok) when the settings were read, else C(no answer).
      type: str
      sample: ok
    mode:
      description: C(static) or C(dhcp).
      type: str
      sample: static
    ip:
      description: The IPv4 address the device holds.
      type: str
      sample: 198.19.1.10
    mask:
      description: Its subnet mask.
      type: str
      sample: 255.255.255.0
    gateway:
      description: Its gateway.
      type: str
      sample: 198.19.1.1
    mac:
      description: Its MAC address.
      type: str
      sample: 02:00:C6:13:01:0A
    error:
      description: Why the settings could not be read; empty when they were.
      type: str
      sample: ''
    claim:
      description: The address the device gives in its answer to the search (normally the one it answers from).
      type: str
      sample: 198.19.1.10
    conflict:
      description: Whether another device claims its address, or its MAC answers from another address too.
      type: bool
      sample: false
count:
  description: How many devices answered (two at one address count two).
  returned: always
  type: int
  sample: 50
unread:
  description: The addresses of the devices whose settings could not be read.
  returned: always
  type: list
  elements: str
  sample: []
conflicts:
  description: Each address of a device in conflict, once.
  returned: always
  type: list
  elements: str
  sample: []
'''

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.chronel.devices.plugins.module_utils.chronelctl import COMMON_ARGUMENTS, Chronelctl


def main():
    module = AnsibleModule(
        argument_spec=dict(
            wait=dict(type='int', default=1000),
            repeat=dict(type='int', default=1),
            fail_on_unread=dict(type='bool', default=False),
            fail_on_conflict=dict(type='bool', default=False),
            **COMMON_ARGUMENTS),
        supports_check_mode=True)
    if module.params['repeat'] < 1:
        module.fail_json(msg='repeat must be at least 1')
    devices, diagnostics = Chronelctl(module).search(module.params['wait'], module.params['repeat'], details=True)
    unread = [d['address'] for d in devices if d['status'] != 'ok']
    conflicts = []
    for device in devices:
        if device['conflict'] and device['address'] not in conflicts:
            conflicts.append(device['address'])
    result = dict(changed=False, devices=devices, count=len(devices), unread=unread, conflicts=conflicts)
    if conflicts:
        what = 'address conflict at %s: name those devices by MAC (see devices[].conflict)' % ', '.join(conflicts)
        if module.params['fail_on_conflict']:
            module.fail_json(msg=what, **result)
        module.warn(what)
    if unread and module.params['fail_on_unread']:
        module.fail_json(msg='settings not read from %s' % ', '.join(
            '%s (%s)' % (d['address'], d['error']) for d in devices if d['status'] != 'ok'), **result)
    if not devices:
        module.warn('no device answered the search' + (': ' + diagnostics if diagnostics else ''))
    module.exit_json(**result)


if __name__ == '__main__':
    main()
