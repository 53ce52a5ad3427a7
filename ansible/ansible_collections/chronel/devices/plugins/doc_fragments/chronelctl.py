# SPDX-License-Identifier: MIT
# The options every chronel.devices module takes: how chronelctl on the
# managed host is run.


class ModuleDocFragment(object):
    DOCUMENTATION = r'''
options:
  chronelctl:
    description:
      - The chronelctl program on the managed host, a name looked up on C(PATH) or a path.
    type: str
    default: chronelctl
  timeout:
    description:
      - Milliseconds to wait for each reply before a request is sent again (chronelctl C(--timeout)).
    type: int
    default: 500
  retries:
    description:
      - Sends after the first one before a device counts as silent (chronelctl C(--retries)).
      - Raise it on a lossy link, where each step of a device is retried on its own.
    type: int
    default: 2
  port:
    description:
      - UDP port the devices answer on.
    type: int
    default: 23
  local_port:
    description:
      - Local UDP port chronelctl sends from; C(0) lets the system choose.
      - When not given, chronelctl's own default applies.
    type: int
  source:
    description:
      - Local address of the managed host to talk to the devices from (chronelctl C(--from)), when it has
        several. It applies to every search, read, setting and reset a module sends, with I(address) as with
        I(mac).
    type: str
requirements:
  - chronelctl (Debian package C(chronel)) on the managed host
notes:
  - The modules run chronelctl on the managed host and read its JSON output; the managed host must be on,
    or routed to, the devices' network. A search is a broadcast and reaches only the host's own segment.
  - Each module first runs C(chronelctl --version) and fails, naming the program and what it says it is,
    unless chronelctl prints the JSON output schema these modules read (2.x). Output that is not that
    schema's well-formed JSON fails the task.
'''
