# SPDX-License-Identifier: MIT
# Records every task's result per host, and the closing stats, as one JSON
# file (FLEET_RECORD) for the fleet test to read: ansible-core itself has no
# JSON output. The screen output stays the default one.

import json
import os

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = r'''
name: fleet_record
type: aggregate
short_description: the fleet test's record of every result
description:
  - Writes each task's result per host and the closing stats to the file named by FLEET_RECORD.
requirements:
  - enabled in callbacks_enabled
'''


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'aggregate'
    CALLBACK_NAME = 'fleet_record'
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super().__init__()
        self.tasks = []

    def _record(self, result, failed=False):
        name = result._task.get_name()
        if not self.tasks or self.tasks[-1]['name'] != name:
            self.tasks.append(dict(name=name, hosts={}))
        recorded = dict(result._result)
        if failed:
            recorded['failed'] = True  # a task whose errors are ignored comes without it
        self.tasks[-1]['hosts'][result._host.get_name()] = recorded

    v2_runner_on_ok = v2_runner_on_skipped = v2_runner_on_unreachable = _record

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_playbook_on_stats(self, stats):
        summary = {host: stats.summarize(host) for host in sorted(stats.processed)}
        with open(os.environ['FLEET_RECORD'], 'w') as out:
            json.dump(dict(tasks=self.tasks, stats=summary), out, default=str)
