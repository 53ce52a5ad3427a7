# SPDX-License-Identifier: MIT
"""What the simulators' frame logs say about their devices: the settings each
device last reported, and the change frames that reached them.

A log line reads "TIME rx|tx FROM > TO | 24 CODE PAYLOAD... 0D 0A". The
device's own answers ("tx DEVICE:23 > ...") to the settings queries are the
benchmark's evidence of what every device holds: the last play of each run
reads every device and sends nothing, so the last answers are the end state.
"""

import re

# Settings queries and what the first bytes of their answers hold.
QUERY_MODE, QUERY_IP, QUERY_MASK, QUERY_GATEWAY = 0x10, 0x11, 0x12, 0x13
MODES = {0: 'static', 1: 'dhcp'}
ANSWER = re.compile(r' tx (\d+\.\d+\.\d+\.\d+):\d+ > \S+ \| 24 (1[0-3]) ((?:[0-9A-F]{2} ?)+)$')
# A frame that changes a setting (mode, ip, mask, gateway) or resets a device.
CHANGE_FRAME = re.compile(r' rx \S+ > (\d+\.\d+\.\d+\.\d+):\d+ \| 24 (00|01|02|03|55) ')


def _dotted(payload):
    return '.'.join(str(b) for b in payload[:4])


def last_settings(lines):
    """address -> {mode, ip, mask, gateway}: each device's last answer to each query."""
    devices = {}
    for line in lines:
        found = ANSWER.search(line)
        if not found:
            continue
        address, code = found.group(1), int(found.group(2), 16)
        payload = bytes(int(b, 16) for b in found.group(3).split())
        settings = devices.setdefault(address, {})
        if code == QUERY_MODE and payload:
            settings['mode'] = MODES.get(payload[0], 'mode %d' % payload[0])
        elif len(payload) >= 4:
            settings[{QUERY_IP: 'ip', QUERY_MASK: 'mask', QUERY_GATEWAY: 'gateway'}[code]] = _dotted(payload)
    return devices


def change_frames(lines):
    """The change frames among `lines`: address -> how many reached it."""
    reached = {}
    for line in lines:
        found = CHANGE_FRAME.search(line)
        if found:
            reached[found.group(1)] = reached.get(found.group(1), 0) + 1
    return reached


def wrong_settings(lines, wanted):
    """`wanted`: address -> the settings it must hold. A list of what differs, empty when all is right."""
    held = last_settings(lines)
    wrong = []
    for address, settings in sorted(wanted.items()):
        mine = held.get(address, {})
        for field, value in sorted(settings.items()):
            if mine.get(field) != value:
                wrong.append('%s %s is %s, not %s' % (address, field, mine.get(field, 'never reported'), value))
    return wrong
