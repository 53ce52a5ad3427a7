#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The chronel.devices modules against a stand-in chronelctl that prints
what each case tells it to: what a module does with output it must not
trust, with a device that refuses or a search that hears two devices at one
address. Each module runs as Ansible runs it, a program given its arguments
in a file; the stand-in logs every command it is asked to run.

  module_test.py            (needs ansible-core's Python modules)"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTIONS = os.path.dirname(HERE)
MODULES = os.path.join(COLLECTIONS, 'ansible_collections', 'chronel', 'devices', 'plugins', 'modules')
SCHEMA = os.path.join(COLLECTIONS, '..', 'docs', 'chronelctl-output.schema.json')
sys.path.insert(0, COLLECTIONS)

from ansible_collections.chronel.devices.plugins.module_utils import chronelctl as shared  # noqa: E402

VERSION = 'chronelctl 2.2.0\nJSON output schema version 2.0\n'
# What apply says when the values of its plan are good: it goes on to the
# range, which it refuses, having sent nothing.
VALUES_TAKEN = (2, '', 'chronelctl: --sweep: 127.0.0.1/32 reaches into loopback (127.0.0.0/8), where no device '
                       'answers; nothing was sent\n')

# The stand-in: answers each command with the (status, stdout, stderr) the
# case gives for it, and logs the command line.
STAND_IN = r'''#!/usr/bin/python3
import json, sys
answers = json.load(open(%(answers)r))
arguments = sys.argv[1:]
with open(%(log)r, 'a') as log:
    log.write(json.dumps(arguments) + '\n')
if arguments == ['--version']:
    command = 'version'
else:
    command = next(a for a in arguments if a in ('search', 'show', 'set', 'reset', 'apply'))
    if command == 'search' and '--details' in arguments and 'search --details' in answers:
        command = 'search --details'
    if command in ('show', 'set'):  # an answer for one device, when the case gives one
        device = arguments[arguments.index(command) + 1]
        command = command + ' ' + device if command + ' ' + device in answers else command
    if command == 'apply':
        plan = open(arguments[arguments.index('apply') + 1]).read().splitlines()
        problems = answers.get('plan problems', {})
        said = [%(prefix)r %% arguments[arguments.index('apply') + 1] + 'line %%d: %%s' %% (i + 1, problems[line])
                for i, line in enumerate(plan) if line in problems]
        if said:
            sys.stderr.write('\n'.join('chronelctl: ' + s for s in said) + '\n')
            sys.exit(2)
status, out, err = answers.get(command, [0, '', ''])
sys.stdout.write(out)
sys.stderr.write(err)
sys.exit(status)
'''


def search_row(source, mac, conflict=False, claim=None, gateway='198.19.1.1'):
    return dict(device=claim or source, source=source, local='198.19.1.2', count=1, conflict=conflict, status='ok',
                mode='static', ip=claim or source, mask='255.255.255.0', gateway=gateway, mac=mac, error=None)


def show_row(address, mac='02:00:C6:13:01:0A', gateway='198.19.1.1'):
    return dict(device=address, status='ok', mode='static', ip=address, mask='255.255.255.0', gateway=gateway,
                mac=mac, error=None)


def set_row(field, value, acknowledgement='success', verified='holds', error=None):
    return dict(device='198.19.1.10', field=field, value=value, acknowledgement=acknowledgement, verified=verified,
                error=error)


def out(rows, status=0):
    return [status, json.dumps(rows), '']


ONE_DEVICE = out([search_row('198.19.1.10', '02:00:C6:13:01:0A')])
# Two devices answer from .10: search flags both.
SHARED = out([search_row('198.19.1.10', '02:00:C6:13:01:0A', conflict=True),
              search_row('198.19.1.10', '02:00:C6:13:01:99', conflict=True),
              search_row('198.19.1.11', '02:00:C6:13:01:0B')], status=1)


class ModuleRun:
    def __init__(self, work, answers):
        self.work = work
        self.log = os.path.join(work, 'commands.log')
        with open(os.path.join(work, 'answers.json'), 'w') as kept:
            json.dump(answers, kept)
        self.program = os.path.join(work, 'chronelctl')
        with open(self.program, 'w') as script:
            script.write(STAND_IN % dict(answers=os.path.join(work, 'answers.json'), log=self.log,
                                         prefix='%s: '))
        os.chmod(self.program, 0o755)

    def __call__(self, module, **params):
        arguments = os.path.join(self.work, 'arguments.json')
        with open(arguments, 'w') as kept:
            json.dump(dict(ANSIBLE_MODULE_ARGS=dict(params, chronelctl=self.program, _ansible_tmpdir=self.work)),
                      kept)
        done = subprocess.run([sys.executable, os.path.join(MODULES, module + '.py'), arguments],
                              capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=COLLECTIONS,
                                                                       HOME=self.work))
        return json.loads(done.stdout)

    def command_lines(self):
        """The argument lists chronelctl was run with, in order."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as log:
            return [json.loads(line) for line in log.read().splitlines()]

    def commands(self):
        """The chronelctl commands run, by name, in order."""
        return ['version' if arguments == ['--version'] else next(
            a for a in arguments if a in ('search', 'show', 'set', 'reset', 'apply'))
            for arguments in self.command_lines()]


class ModuleTest(unittest.TestCase):
    def run_module(self, module, answers, **params):
        work = tempfile.mkdtemp(prefix='chronel-module-test-')
        self.addCleanup(subprocess.run, ['rm', '-rf', work])
        answers = dict({'version': [0, VERSION, ''], 'apply': VALUES_TAKEN}, **answers)
        run = ModuleRun(work, answers)
        return run(module, **params), run.commands()

    def run_list(self, answers, devices, **params):
        """chronel_device with a list of devices: its result, and each
        command run as (name, device) -- the device for show and set."""
        work = tempfile.mkdtemp(prefix='chronel-module-test-')
        self.addCleanup(subprocess.run, ['rm', '-rf', work])
        run = ModuleRun(work, dict({'version': [0, VERSION, ''], 'apply': VALUES_TAKEN}, **answers))
        result = run('chronel_device', devices=devices, wait=300, **params)
        commands = []
        for arguments, name in zip(run.command_lines(), run.commands()):
            commands.append((name, arguments[arguments.index(name) + 1] if name in ('show', 'set') else
                             '--details' in arguments if name == 'search' else None))
        return result, commands

    def test_output_that_cannot_be_trusted_fails_the_task(self):
        cases = [
            ('set exits 0 printing nothing', 'chronel_device', dict(show=out([show_row('198.19.1.10')]),
                                                                    search=ONE_DEVICE, set=[0, '', '']),
             dict(address='198.19.1.10', gateway='198.19.1.254'), 'printed no JSON'),
            ('set answers fewer changes than asked', 'chronel_device',
             dict(show=out([show_row('198.19.1.10')]), search=ONE_DEVICE, set=out([set_row('mask', '255.255.0.0')])),
             dict(address='198.19.1.10', mask='255.255.0.0', gateway='198.19.1.254'), 'did not answer every change'),
            ('search exits 1 without JSON', 'chronel_device_info', dict(search=[1, '', 'chronelctl: boom\n']),
             dict(), 'printed no JSON'),
            ('search exits 0 with no device', 'chronel_device_info', dict(search=out([])), dict(), 'listed no device'),
            ('rows that are not chronelctl\'s', 'chronel_device_info', dict(search=out([dict(address='x')])), dict(),
             'lacks device'),
            ('text that is no JSON', 'chronel_factory_reset', dict(search=ONE_DEVICE, reset=[0, 'done', '']),
             dict(address='198.19.1.10', confirm=True), 'no well-formed JSON'),
            ('a chronelctl of another output schema', 'chronel_device_info',
             dict(version=[0, 'chronelctl 3.0.0\nJSON output schema version 3.0\n', ''], search=ONE_DEVICE), dict(),
             'schema version 3.0'),
            ('a program that is no chronelctl', 'chronel_device', dict(version=[1, '', 'unknown option\n']),
             dict(address='198.19.1.10', gateway='198.19.1.254'), 'unknown option'),
        ]
        for name, module, answers, params, said in cases:
            with self.subTest(name):
                result, commands = self.run_module(module, answers, **params)
                self.assertTrue(result.get('failed'), result)
                self.assertFalse(result.get('changed'), result)
                self.assertIn(said, result['msg'])

    def test_a_refused_or_unanswered_set_is_no_change(self):
        cases = [
            ('refused', [set_row('gateway', '198.19.1.254', 'failure', None, 'the device answered failure')], False,
             '198.19.1.1'),
            ('unanswered', [set_row('gateway', '198.19.1.254', 'no answer', None, 'no answer after 3 tries')], False,
             '198.19.1.1'),
            ('mask taken, gateway refused', [set_row('mask', '255.255.0.0'),
                                             set_row('gateway', '198.19.1.254', 'failure', None, 'failure')],
             True, '198.19.1.1'),
        ]
        for name, rows, changed, gateway in cases:
            with self.subTest(name):
                wanted = {row['field']: row['value'] for row in rows}
                result, commands = self.run_module('chronel_device', dict(
                    show=out([show_row('198.19.1.10')]), search=ONE_DEVICE, set=out(rows, status=1)),
                    address='198.19.1.10', **wanted)
                self.assertTrue(result.get('failed'), result)
                self.assertEqual(result['changed'], changed)
                self.assertEqual(result['after']['gateway'], gateway)
                self.assertEqual(result['after']['mask'], wanted.get('mask', '255.255.255.0') if changed
                                 else '255.255.255.0')

    def test_an_address_two_devices_answer_from_is_not_changed_nor_reset(self):
        # Without --details a search prints no MAC: the two at .10 look alike
        # but for the conflict it flags.
        alike = [dict((key, row[key]) for key in shared.ROW_KEYS['search']) for row in json.loads(SHARED[1])]
        answers = {'search': out(alike, status=1), 'search --details': SHARED, 'show': out([show_row('198.19.1.10')])}
        cases = [
            ('change by address', 'chronel_device', dict(address='198.19.1.10', gateway='198.19.1.254')),
            ('change by the MAC of one of them', 'chronel_device', dict(mac='02:00:C6:13:01:99',
                                                                        gateway='198.19.1.254')),
            ('reset by address', 'chronel_factory_reset', dict(address='198.19.1.10', confirm=True)),
            ('reset by MAC', 'chronel_factory_reset', dict(mac='02-00-c6-13-01-0a', confirm=True)),
        ]
        for name, module, params in cases:
            with self.subTest(name):
                result, commands = self.run_module(module, answers, **params)
                self.assertTrue(result.get('failed'), result)
                self.assertIn('02:00:C6:13:01:0A', result['msg'])
                self.assertIn('02:00:C6:13:01:99', result['msg'])
                self.assertNotIn('set', commands)
                self.assertNotIn('reset', commands)

    def test_a_mac_heard_from_two_addresses_is_not_changed(self):
        search = out([search_row('198.19.1.10', '02:00:C6:13:01:0A', conflict=True),
                      search_row('198.19.1.11', '02:00:C6:13:01:0A', conflict=True)], status=1)
        result, commands = self.run_module('chronel_device', dict(search=search), mac='02:00:C6:13:01:0A',
                                           gateway='198.19.1.254')
        self.assertTrue(result.get('failed'), result)
        self.assertIn('198.19.1.11', result['msg'])
        self.assertNotIn('set', commands)

    def test_the_inventory_keeps_every_device_and_shows_conflicts(self):
        result, commands = self.run_module('chronel_device_info', dict(search=SHARED))
        self.assertFalse(result.get('failed'), result)
        self.assertEqual([(d['address'], d['mac'], d['conflict']) for d in result['devices']], [
            ('198.19.1.10', '02:00:C6:13:01:0A', True), ('198.19.1.10', '02:00:C6:13:01:99', True),
            ('198.19.1.11', '02:00:C6:13:01:0B', False)])
        self.assertEqual(result['conflicts'], ['198.19.1.10'])
        self.assertTrue(any('198.19.1.10' in w for w in result.get('warnings', [])), result)
        result, commands = self.run_module('chronel_device_info', dict(search=SHARED), fail_on_conflict=True)
        self.assertTrue(result.get('failed'), result)
        self.assertIn('198.19.1.10', result['msg'])

    def test_values_no_device_can_hold_are_refused_before_anything_is_sent(self):
        # The plan lines apply is given: device,mode,ip,mask,gateway.
        cases = [
            ('judged alone', dict(mask='255.0.255.0'), {'0.0.0.1,,,255.0.255.0,': 'mask has holes'},
             ['version', 'apply']),
            ('the broadcast under the device\'s mask', dict(gateway='198.19.1.255'),
             {'0.0.0.1,,,255.255.255.0,198.19.1.255': 'gateway: the broadcast address'},
             ['version', 'apply', 'search', 'show', 'apply']),
        ]
        for name, params, problems, ran in cases:
            with self.subTest(name):
                result, commands = self.run_module('chronel_device', {
                    'plan problems': problems, 'search': ONE_DEVICE, 'show': out([show_row('198.19.1.10')])},
                    address='198.19.1.10', **params)
                self.assertTrue(result.get('failed'), result)
                self.assertIn(list(problems.values())[0], result['msg'])
                self.assertEqual(commands, ran)

    # A segment for the list form: .10 answered by two devices, .11 to .13
    # one each; .14 is silent and .15 past a router (neither answers the
    # search; show reads .15).
    SEGMENT = {
        'search --details': out([search_row('198.19.1.10', '02:00:C6:13:01:0A', conflict=True),
                                 search_row('198.19.1.10', '02:00:C6:13:01:99', conflict=True)] +
                                [search_row('198.19.1.%d' % n, '02:00:C6:13:01:%02X' % n) for n in (11, 12, 13)],
                                status=1),
        'show 198.19.1.14': out([dict(show_row('198.19.1.14'), status='no answer', mode=None, ip=None, mask=None,
                                      gateway=None, mac=None, error='no answer after 3 tries')], status=1),
        'show 198.19.1.15': out([show_row('198.19.1.15', mac='02:00:C6:13:01:0F')]),
        'set': out([set_row('gateway', '198.19.1.254')]),
        'plan problems': {'0.0.0.1,,,255.255.255.0,198.19.1.255': 'gateway: the broadcast address',
                          '0.0.0.1,,,255.0.255.0,': 'mask has holes'},
    }

    def test_a_list_fails_only_its_bad_entries_and_changes_the_others(self):
        gateway = '198.19.1.254'
        # (entry, what its result's msg says, or None when it changes)
        cases = [
            (dict(address='198.19.1.10', gateway=gateway), '02:00:C6:13:01:99'),  # two devices answer there
            (dict(mac='02:00:C6:13:01:0B', gateway='198.19.1.255'), 'broadcast'),  # under the device's own mask
            (dict(address='198.19.1.12', mask='255.0.255.0'), 'holes'),  # no device can hold it: not even looked for
            (dict(address='198.19.1.14', gateway=gateway), 'no answer'),
            (dict(mac='02-00-c6-13-01-0c', gateway=gateway), None),
            (dict(address='198.19.1.13', gateway=gateway), None),
            (dict(address='198.19.1.15', gateway=gateway), None),  # past a router
        ]
        result, commands = self.run_list(self.SEGMENT, [entry for entry, _ in cases])
        self.assertTrue(result.get('failed'), result)
        self.assertTrue(result['changed'], result)
        self.assertEqual(len(result['results']), len(cases))
        for (entry, said), got in zip(cases, result['results']):
            with self.subTest(entry):
                self.assertEqual(got['entry'], entry)
                if said:
                    self.assertTrue(got.get('failed'), got)
                    self.assertIn(said, got['msg'])
                    self.assertIn(said, result['msg'])
                    self.assertFalse(got['changed'])
                    self.assertEqual(got['changes'], [])
                else:
                    self.assertFalse(got.get('failed'), got)
                    self.assertTrue(got['changed'])
                    self.assertEqual(got['after']['gateway'], gateway)
                    self.assertEqual(got['changes'], [dict(field='gateway', value=gateway, acknowledgement='success',
                                                           verified='holds')])
        self.assertIn('198.19.1.10 (02:00:C6:13:01:0A)', result['results'][0]['claimants'])
        # One judgement of every value, one search, a read only for what the
        # search did not hear, one judgement under the devices' masks, then
        # a set to each device that changes and to no other.
        self.assertEqual(commands, [
            ('version', None), ('apply', None), ('search', True), ('show', '198.19.1.14'), ('show', '198.19.1.15'),
            ('apply', None), ('set', '198.19.1.12'), ('set', '198.19.1.13'), ('set', '198.19.1.15')])

    def test_a_list_in_check_mode_or_already_holding_sends_nothing(self):
        cases = [
            ('check mode', '198.19.1.254', dict(_ansible_check_mode=True, _ansible_diff=True), True),
            ('every device holds it', '198.19.1.1', dict(_ansible_diff=True), False),
        ]
        for name, gateway, params, changed in cases:
            with self.subTest(name):
                result, commands = self.run_list(self.SEGMENT, [
                    dict(address='198.19.1.%d' % n, gateway=gateway) for n in (11, 12, 15)], **params)
                self.assertFalse(result.get('failed'), result)
                self.assertEqual(result['changed'], changed)
                self.assertNotIn('set', [name for name, _ in commands])
                self.assertEqual([(d['before_header'], d['before']['gateway'], d['after']['gateway'])
                                  for d in result['diff']],
                                 [('198.19.1.%d' % n, '198.19.1.1', gateway) for n in (11, 12, 15)])
                self.assertEqual([r['changes'] for r in result['results']],
                                 [[dict(field='gateway', value=gateway)] if changed else []] * 3)

    def test_a_list_refuses_what_could_reach_the_wrong_device(self):
        one_mac_twice = dict(self.SEGMENT, **{'search --details': out([
            search_row('198.19.1.11', '02:00:C6:13:01:0B', conflict=True),
            search_row('198.19.1.12', '02:00:C6:13:01:0B', conflict=True),
            search_row('198.19.1.13', '02:00:C6:13:01:0D')], status=1)})
        gateway = '198.19.1.254'
        cases = [
            ('one MAC answers from two addresses', one_mac_twice,
             [dict(mac='02:00:C6:13:01:0B', gateway=gateway), dict(address='198.19.1.12', gateway=gateway),
              dict(address='198.19.1.13', gateway=gateway)], ['198.19.1.12', '198.19.1.11', None]),
            ('two entries name one device, by address and by MAC', self.SEGMENT,
             [dict(address='198.19.1.13', gateway=gateway), dict(mac='02:00:C6:13:01:0D', gateway='198.19.1.253'),
              dict(address='198.19.1.12', gateway=gateway)], ['entries 1 and 2', 'entries 1 and 2', None]),
        ]
        for name, answers, devices, said in cases:
            with self.subTest(name):
                result, commands = self.run_list(answers, devices)
                self.assertTrue(result.get('failed'), result)
                for got, what in zip(result['results'], said):
                    if what:
                        self.assertIn(what, got['msg'])
                self.assertEqual([device for command, device in commands if command == 'set'], ['198.19.1.13'] if
                                 name.startswith('one MAC') else ['198.19.1.12'])

    def test_output_that_cannot_be_trusted_fails_only_its_device_in_a_list(self):
        answers = dict(self.SEGMENT, **{'set 198.19.1.12': [0, 'done', ''], 'show 198.19.1.12': out([show_row(
            '198.19.1.12', mac='02:00:C6:13:01:0C')]), 'set 198.19.1.13': out([set_row('mask', '255.255.0.0')])})
        result, commands = self.run_list(answers, [dict(address='198.19.1.%d' % n, gateway='198.19.1.254')
                                                   for n in (11, 12, 13)])
        self.assertTrue(result.get('failed'), result)
        first, second, third = result['results']
        self.assertTrue(first['changed'] and not first.get('failed'), first)
        self.assertIn('no well-formed JSON', second['msg'])
        self.assertIn('did not answer every change', third['msg'])
        for untrusted in (second, third):
            # The device was read again, or kept what it held: unchanged.
            self.assertFalse(untrusted['changed'], untrusted)
            self.assertEqual(untrusted['after']['gateway'], '198.19.1.1')

    def test_the_keys_read_are_those_the_schema_requires(self):
        with open(SCHEMA) as text:
            schema = json.load(text)
        self.assertEqual(int(schema['version'].split('.')[0]), shared.SCHEMA_MAJOR)
        for command, keys in shared.ROW_KEYS.items():
            definition = schema['$defs'][command.split()[0]]['items']
            required = list(definition['required'])
            if command == 'search --details':  # the settings' keys come with status
                required += ['status'] + definition['dependentRequired']['status']
            self.assertEqual(sorted(keys), sorted(set(required)), command)


if __name__ == '__main__':
    unittest.main()
