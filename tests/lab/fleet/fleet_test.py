#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fleet test: ansible-playbook on the lab's controller drives three sites
through their jump hosts with the collection chronel.devices.

Three sites of the routed lab (tests/lab/lab.sh up --sites 2 --far --jump),
50 simulated devices each; site 3 sits two router hops away, behind a link
that loses 10% and doubles 5% of its datagrams (its jump host's own link,
crossed by the ssh sessions and by chronelctl's traffic with the devices).
Each jump host runs sshd with keys made for this test, listening only on its
lab address. One playbook run per behaviour:

  1. apply: every site lists its 50 devices and each device takes the site's
     gateway (changed), with set frames in the simulators' logs; site.yml
     gives each site's 50 devices to one chronel_device task (its list
     form), whose results are read device by device;
  2. again: nothing changed;
  3. check mode with another gateway: every device would change, --diff shows
     each one's gateway before and after, and no set frame reaches any
     simulator;
  4. a silent device (site 1's simulator started again, its devices back at
     their factory settings): only its own entry fails, with the reason; the
     other 49 of site 1 change again and the other sites are unchanged;
  5. hostile devices (hostile.yml, site 2 started again): a second device
     answers from .11 (a namespace of its own on the site's segment), .20
     refuses a gateway, .21 never answers one, .30 is silent. The listing
     shows the conflict; a change or a reset of the shared address, by
     address or by either MAC, fails naming both devices; values no device
     can hold fail before any set; a refused or unanswered set fails with
     changed false and the old gateway as what the device holds. Judged by
     the simulators' logs: no set or reset frame reached .11 (either
     device), .12, .13 or .30.

The modules run chronelctl through a recorder that keeps each JSON it prints;
every one of them must hold to the documented schema of chronelctl's output.

Needs root, ip netns, nft, sshd, ssh and ansible-playbook; exit status 77
(skipped) without them.

  fleet_test.py --chronelctl PATH --device PATH [--keep]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAB = os.path.join(HERE, '..', 'lab.sh')
SOURCE = os.path.abspath(os.path.join(HERE, '..', '..', '..'))
COLLECTIONS = os.path.join(SOURCE, 'ansible')
SCHEMA = os.path.join(SOURCE, 'docs', 'chronelctl-output.schema.json')
sys.path.insert(0, os.path.join(SOURCE, 'ctl', 'testing'))
import validate_json  # noqa: E402  (the schema check every chronelctl test uses)
SKIPPED = 77
SITES = (1, 2, 3)  # 3: the far site, behind the impaired link
DEVICES = 50
IMPAIRED = 3
IMPAIRMENT = 'loss 10% duplicate 5%'
SILENT = '198.19.1.30'
HOSTILE = 2  # the site of the hostile devices
TWIN = 9     # the namespace NAME-s9: the second device at .11 of that site
TWIN_MAC = '02:00:00:00:99:11'
# A frame received by a simulator that changes a setting (mode, ip, mask,
# gateway) or resets the device.
SET_FRAME = re.compile(r' rx .*\| 24 (00|01|02|03|55) ')


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def site_net(k):
    return '198.19.%d' % k


def device_addresses(k):
    return ['%s.%d' % (site_net(k), 10 + i) for i in range(DEVICES)]


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, text=True, capture_output=True, **kwargs)


def mac_of(namespace, interface):
    shown = run(['ip', '-n', namespace, '-o', 'link', 'show', interface]).stdout
    return re.search(r'link/ether ([0-9a-f:]+)', shown).group(1)


def missing_support():
    if os.geteuid() != 0:
        return 'the fleet test needs root (network namespaces)'
    for program in ('ip', 'nft', 'ssh', 'ssh-keygen', 'ansible-playbook'):
        if shutil.which(program) is None:
            return '%s is not installed' % program
    if not os.path.exists('/usr/sbin/sshd'):
        return 'sshd (openssh-server) is not installed'
    return None


class Fleet:
    """The routed lab with its simulators and jump hosts, and ansible-playbook."""

    def __init__(self, chronelctl, device, work):
        self.device = device
        self.work = work
        self.outputs = os.path.join(work, 'chronelctl-json')
        self.chronelctl = self.make_recorder(chronelctl)
        self.name = 'flt%d' % os.getpid()
        self.simulators = {}

    def lab(self, *arguments):
        return run([LAB] + list(arguments[:1]) + ['--name', self.name] + list(arguments[1:]))

    def up(self):
        self.lab('up', '--sites', '2', '--far', '--jump', '--devices', str(DEVICES),
                 '--impair', 'jump%d=%s' % (IMPAIRED, IMPAIRMENT))
        for k in SITES:
            self.pin_neighbours(k)
        self.make_keys()
        for k in SITES:
            self.start_simulator(k)
            self.start_sshd(k)

    def pin_neighbours(self, k):
        """Fixed neighbour entries for the traffic of chronelctl and the
        devices of site k: on its jump host every device address and the
        broadcast a search goes to, on the devices' side the jump host.

        The kernel's neighbour table is one for all network namespaces and
        holds gc_thresh3 entries (1024 by default). Other labs on the
        machine (a search of thousands of simulated devices) fill it, and
        then a datagram whose neighbour is not in it yet is dropped before
        it leaves, a broadcast too ("neighbour: arp_cache: neighbor table
        overflow!" in the kernel's log): a device that is up reads as
        silent, a search hears no one. On the impaired site a lost ARP
        exchange also costs a second, and a device could stay unresolved
        for longer than chronelctl's tries. The impairment is meant for the
        datagrams of chronelctl and the devices, and this test for them."""
        jump, site = '%s-j%d' % (self.name, k), '%s-s%d' % (self.name, k)
        devices_mac = mac_of(site, 'lan')  # the site's bridge holds every device address
        entries = [(address, devices_mac) for address in device_addresses(k)] + [
            ('255.255.255.255', 'ff:ff:ff:ff:ff:ff')]
        subprocess.run(['ip', '-n', jump, '-batch', '-'], check=True, text=True, capture_output=True,
                       input=''.join('neigh replace %s lladdr %s dev lab0 nud permanent\n' % entry
                                     for entry in entries))
        run(['ip', '-n', site, 'neigh', 'replace', '%s.2' % site_net(k), 'lladdr', mac_of(jump, 'lab0'), 'dev', 'lan',
             'nud', 'permanent'])

    def down(self):
        for process in self.simulators.values():
            process.terminate()
        subprocess.run([LAB, 'down', '--name', self.name], check=False)

    def log_path(self, k):
        return os.path.join(self.work, 'site%d.log' % k)

    def start_simulator(self, k, faults=()):
        if k in self.simulators:
            self.simulators[k].terminate()
            self.simulators[k].wait()
        addresses = device_addresses(k)
        argv = [LAB, 'exec', '--name', self.name, 'site%d' % k, self.device, '--devices',
                '%s-%s' % (addresses[0], addresses[-1]), '--log', self.log_path(k)]
        for fault in faults:
            argv += ['--fault', fault]
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
        check(process.stdout.readline().startswith('listening on'), 'the simulator of site %d did not start' % k)
        self.simulators[k] = process

    def make_recorder(self, chronelctl):
        """A program that runs chronelctl as it is asked to and also keeps what
        it printed with --format json, beside its arguments and when it ran
        (for the schema check, and to show the frames of one run)."""
        os.mkdir(self.outputs)
        path = os.path.join(self.work, 'chronelctl-recorder')
        with open(path, 'w') as out:
            out.write('\n'.join([
                '#!/usr/bin/python3',
                'import datetime, json, subprocess, sys, tempfile',
                'def now():',
                "    return datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S.%fZ')",
                'started = now()',
                'done = subprocess.run([%r] + sys.argv[1:], stdout=subprocess.PIPE)' % chronelctl,
                'sys.stdout.buffer.write(done.stdout)',
                "if done.stdout and '--format' in sys.argv and 'json' in sys.argv:",
                '    with tempfile.NamedTemporaryFile(dir=%r, suffix=".json", delete=False) as kept:' % self.outputs,
                '        kept.write(done.stdout)',
                "    with open(kept.name + '.run', 'w') as run:",
                '        json.dump(dict(arguments=sys.argv[1:], started=started, ended=now()), run)',
                'sys.exit(done.returncode)',
                '']))
        os.chmod(path, 0o755)
        return path

    def recorded_runs(self):
        """Each recorded chronelctl run: (the path of its JSON, its arguments, when it started and ended)."""
        runs = []
        for name in sorted(n for n in os.listdir(self.outputs) if n.endswith('.json')):
            path = os.path.join(self.outputs, name)
            with open(path + '.run') as kept:
                run = json.load(kept)
            runs.append((path, run['arguments'], run['started'], run['ended']))
        return runs

    def expect_outputs_hold_to_the_schema(self):
        with open(SCHEMA) as text:
            schema = json.load(text)
        runs = self.recorded_runs()
        check(runs, 'the modules printed no JSON through the recorder')
        for path, arguments, _, _ in runs:
            check(validate_json.check_output(schema, path, arguments) == 0,
                  'chronelctl %s printed JSON that does not hold to its schema (%s)' % (' '.join(arguments), path))
        return len(runs)

    def make_keys(self):
        for key in ('client', 'host'):
            run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', 'chronel-fleet-test',
                 '-f', os.path.join(self.work, key)])
        shutil.copy(os.path.join(self.work, 'client.pub'), os.path.join(self.work, 'authorized_keys'))
        host_key = open(os.path.join(self.work, 'host.pub')).read().split()[:2]
        with open(os.path.join(self.work, 'known_hosts'), 'w') as known:
            for k in SITES:
                known.write('%s.2 %s %s\n' % (site_net(k), host_key[0], host_key[1]))

    def start_sshd(self, k):
        """sshd in jump host k, on its lab address only, with this test's keys.

        It runs in a mount namespace of its own whose /run is a private tmpfs,
        where it finds the directory it needs; the machine's own sshd and its
        files are not touched."""
        config = os.path.join(self.work, 'sshd_config%d' % k)
        with open(config, 'w') as out:
            out.write('\n'.join([
                'ListenAddress %s.2:22' % site_net(k),
                'HostKey %s' % os.path.join(self.work, 'host'),
                'AuthorizedKeysFile %s' % os.path.join(self.work, 'authorized_keys'),
                'PidFile none',
                'PermitRootLogin prohibit-password',
                'PasswordAuthentication no',
                'KbdInteractiveAuthentication no',
                'UsePAM no',
                'StrictModes no',
                'Subsystem sftp internal-sftp',
                '']))
        subprocess.Popen([LAB, 'exec', '--name', self.name, 'jump%d' % k, 'unshare', '--mount', '--propagation',
                          'private', 'sh', '-c',
                          'mount -t tmpfs chronel-run /run && mkdir -m 755 /run/sshd && '
                          'exec /usr/sbin/sshd -D -e -f "$0" 2>>"$0.log"', config])
        deadline = time.monotonic() + 30  # sshd starts slowly on a busy machine
        while time.monotonic() < deadline:
            probe = subprocess.run([LAB, 'exec', '--name', self.name, 'controller', 'ssh'] + self.ssh_options() +
                                   ['root@%s.2' % site_net(k), 'true'], capture_output=True)
            if probe.returncode == 0:
                return
            time.sleep(0.2)
        raise Failure('sshd of jump host %d did not answer' % k)

    def ssh_options(self):
        return ['-F', '/dev/null', '-i', os.path.join(self.work, 'client'), '-o', 'IdentitiesOnly=yes',
                '-o', 'UserKnownHostsFile=%s' % os.path.join(self.work, 'known_hosts'),
                '-o', 'StrictHostKeyChecking=yes', '-o', 'BatchMode=yes', '-o', 'ConnectTimeout=10']

    def write_inventory(self):
        hosts = {}
        for k in SITES:
            host = dict(ansible_host='%s.2' % site_net(k),
                        site_gateway='%s.{{ gateway_host | default(254) }}' % site_net(k),
                        site_devices=device_addresses(k))
            if k == IMPAIRED:
                host.update(chronel_retries=8, search_repeat=6)
            hosts['site%d' % k] = host
        hostile_site = {'site%d' % HOSTILE: dict(twin_mac=TWIN_MAC)}
        return self.save_inventory(dict(hostile=dict(hosts=hostile_site),
                                        sites=dict(hosts=hosts, vars=self.site_vars())))

    def site_vars(self):
        """What every site shares: how Ansible reaches its jump host, and the chronelctl there."""
        return dict(ansible_user='root', ansible_python_interpreter='/usr/bin/python3', chronelctl=self.chronelctl,
                    ansible_ssh_common_args=' '.join(self.ssh_options()[2:]),
                    ansible_ssh_private_key_file=os.path.join(self.work, 'client'),
                    ansible_remote_tmp=os.path.join(self.work, 'remote-tmp'))

    def save_inventory(self, inventory):
        path = os.path.join(self.work, 'inventory.json')
        with open(path, 'w') as out:
            json.dump(inventory, out)
        return path

    def playbook_env(self, record, forks):
        """ansible-playbook's environment: this test's collection, record callback and work folder."""
        return dict(os.environ, HOME=self.work, ANSIBLE_HOME=os.path.join(self.work, 'ansible'),
                    ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, FLEET_RECORD=record,
                    ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, 'callback_plugins'),
                    ANSIBLE_CALLBACKS_ENABLED='fleet_record',
                    ANSIBLE_PIPELINING='True', ANSIBLE_HOST_KEY_CHECKING='True', ANSIBLE_FORKS=str(forks),
                    ANSIBLE_LOCAL_TEMP=os.path.join(self.work, 'local-tmp'), ANSIBLE_NOCOLOR='1',
                    ANSIBLE_SSH_CONTROL_PATH_DIR=os.path.join(self.work, 'cp'))

    def playbook(self, *extra, book='site.yml'):
        """One run of a playbook from the controller: (its record, its screen output)."""
        record = os.path.join(self.work, 'record.json')
        if os.path.exists(record):
            os.remove(record)
        env = self.playbook_env(record, forks=3)
        completed = subprocess.run([LAB, 'exec', '--name', self.name, 'controller', 'ansible-playbook', '-i',
                                    self.write_inventory(), os.path.join(HERE, book)] + list(extra),
                                   env=env, capture_output=True, text=True)
        if not os.path.exists(record):
            raise Failure('ansible-playbook did not finish (exit status %d): %s %s' % (
                completed.returncode, completed.stdout[-3000:], completed.stderr[-3000:]))
        with open(record) as recorded:
            return json.load(recorded), completed.stdout

    def start_twin(self, k, address):
        """A second device answering from `address` of site k: a simulator in
        a namespace of its own (named as the lab names its own, so that the
        lab's teardown takes it too) on the site's segment. The jump host
        sends every frame for that address to the link's broadcast, as a
        switch floods a MAC it has not learned, so both devices hear it."""
        namespace = '%s-s%d' % (self.name, TWIN)
        site = '%s-s%d' % (self.name, k)
        # A bridge takes the lowest MAC of its ports unless it was given one:
        # a new port with a lower MAC would move it, and the jump host's
        # pinned entries for every device address would then lead nowhere.
        bridge_mac = mac_of(site, 'lan')
        run(['ip', 'netns', 'add', namespace])
        run(['ip', '-n', site, 'link', 'add', 'twin', 'type', 'veth', 'peer', 'name', 'lan', 'netns', namespace])
        run(['ip', '-n', site, 'link', 'set', 'lan', 'address', bridge_mac])
        run(['ip', '-n', site, 'link', 'set', 'twin', 'master', 'lan', 'up'])
        check(mac_of(site, 'lan') == bridge_mac, 'the site\'s bridge changed its MAC when the twin joined it')
        run(['ip', '-n', namespace, 'addr', 'add', address + '/24', 'dev', 'lan'])
        run(['ip', '-n', namespace, 'link', 'set', 'lan', 'up'])
        jump = '%s-j%d' % (self.name, k)
        run(['ip', '-n', jump, 'neigh', 'replace', address, 'lladdr', 'ff:ff:ff:ff:ff:ff', 'dev', 'lab0', 'nud',
             'permanent'])
        run(['ip', '-n', namespace, 'neigh', 'replace', '%s.2' % site_net(k), 'lladdr', mac_of(jump, 'lab0'), 'dev',
             'lan', 'nud', 'permanent'])  # as pin_neighbours does
        process = subprocess.Popen(['ip', 'netns', 'exec', namespace, self.device, '--device',
                                    'ip=%s,mac=%s' % (address, TWIN_MAC), '--log', self.log_path(TWIN)],
                                   stdout=subprocess.PIPE, text=True)
        check(process.stdout.readline().startswith('listening on'), 'the second device at %s did not start' % address)
        self.simulators[TWIN] = process

    def log_lines(self, sites=SITES):
        return {k: open(self.log_path(k)).read().splitlines() for k in sites}

    def frames_of(self, k, address, command, last=12):
        """The last frames site k's simulator logged to or from `address`
        while a chronelctl COMMAND (such as 'search --details') ran, for a
        failure's message: the frames of that run, not of later tasks."""
        mine = re.compile(r' (rx \S+ > |tx )%s:' % re.escape(address))
        windows = [(started, ended) for _, arguments, started, ended in self.recorded_runs()
                   if all(word in arguments for word in command.split())]
        frames = [line for line in self.log_lines()[k] if mine.search(line) and
                  any(started <= line.split()[0] <= ended for started, ended in windows)]
        return '\n'.join(frames[-last:]) or '(none while it ran)'


def task_results(report, task_name):
    """host -> the result of that task (its items under 'results' for a loop)."""
    for task in report['tasks']:
        if task['name'] == task_name:
            return task['hosts']
    raise Failure('the report has no task %r' % task_name)


INVENTORY_TASK = 'List the site\'s devices'
DEVICE_TASK = 'Give each device of the plan the site\'s gateway'


def items(report, host):
    """The device task's result for each device of that host's site."""
    return task_results(report, DEVICE_TASK)[host]['results']


def named(item):
    """The device a result is about: the item of a loop, the entry of a list."""
    return item['item'] if 'item' in item else item['entry']['address']


def expect_inventory(fleet, report, silent=()):
    for k in SITES:
        result = task_results(report, INVENTORY_TASK)['site%d' % k]
        found = sorted(d['address'] for d in result['devices'])
        wanted = sorted(a for a in device_addresses(k) if a not in silent)
        check(found == wanted, 'site %d listed %d devices, not the %d of its segment: missing %s' % (
            k, len(found), len(wanted), sorted(set(wanted) - set(found))))
        if result['unread']:
            raise Failure('site %d: settings not read from %s' % (k, '; '.join(
                '%s (%s); its last frames in the simulator\'s log:\n%s' % (
                    d['address'], d.get('error') or 'no reason given',
                    fleet.frames_of(k, d['address'], 'search --details'))
                for d in result['devices'] if d['address'] in result['unread'])))


def expect_items(report, k, changed, gateway_host=254):
    check(sorted(named(item) for item in items(report, 'site%d' % k)) == sorted(device_addresses(k)),
          'site %d: the device task did not give a result for each device' % k)
    for item in items(report, 'site%d' % k):
        check(not item.get('failed'), 'site %d, %s failed: %s' % (k, named(item), item.get('msg')))
        check(item['changed'] == changed, 'site %d, %s: changed is %s' % (k, named(item), item['changed']))
        check(item['after']['gateway'] == '%s.%d' % (site_net(k), gateway_host),
              'site %d, %s: gateway after is %s' % (k, named(item), item['after']['gateway']))


def failure_messages(report, host):
    """What failed on that host, task by task and item by item, for the message."""
    messages = []
    for task in report['tasks']:
        result = task['hosts'].get(host, {})
        for part in result.get('results', [result]):
            if part.get('failed'):
                messages.append('%s: %s: %s' % (task['name'], named(part) if 'item' in part or 'entry' in part
                                                 else '', part.get('msg')))
    return messages


def expect_stats(report, failed_hosts=()):
    for k in SITES:
        stats = report['stats']['site%d' % k]
        check(stats['unreachable'] == 0, 'site %d unreachable' % k)
        check((stats['failures'] > 0) == ('site%d' % k in failed_hosts),
              'site %d: %d failed tasks: %s' % (k, stats['failures'],
                                                 '; '.join(failure_messages(report, 'site%d' % k))))


def new_set_frames(before, after):
    return {k: [line for line in after[k][len(before[k]):] if SET_FRAME.search(line)] for k in SITES}


def behaviours(fleet):
    logs = fleet.log_lines()
    report, _ = fleet.playbook()
    expect_stats(report)
    expect_inventory(fleet, report)
    for k in SITES:
        expect_items(report, k, changed=True)
    frames = new_set_frames(logs, fleet.log_lines())
    for k in SITES:
        # Each frame line reads "time rx FROM > TO | bytes": every device of
        # the site must have been sent its change. (Senders say nothing here:
        # each task's chronelctl takes a port of the system's choice, and a
        # later run may be given a port an earlier one had.)
        reached = {line.split()[4] for line in frames[k]}
        check(len(reached) == DEVICES, 'site %d: set frames reached %d devices' % (k, len(reached)))
    print('1. apply: 150 devices listed and changed, set frames in every site\'s log')

    report, _ = fleet.playbook()
    expect_stats(report)
    expect_inventory(fleet, report)
    for k in SITES:
        expect_items(report, k, changed=False)
        check(report['stats']['site%d' % k]['changed'] == 0, 'site %d: the second run changed something' % k)
    print('2. again: nothing changed')

    logs = fleet.log_lines()
    report, _ = fleet.playbook('--check', '--diff', '-e', 'gateway_host=253')
    expect_stats(report)
    for k in SITES:
        expect_items(report, k, changed=True, gateway_host=253)
        # The list's diff: one for each device, headed by its address.
        diffs = {diff.get('before_header'): diff for diff in
                 task_results(report, DEVICE_TASK)['site%d' % k].get('diff') or []}
        for item in items(report, 'site%d' % k):
            diff = diffs.get(named(item)) or {}
            check((diff.get('before') or {}).get('gateway') == '%s.254' % site_net(k) and
                  (diff.get('after') or {}).get('gateway') == '%s.253' % site_net(k),
                  'site %d, %s: --diff shows %s' % (k, named(item), diff))
    frames = new_set_frames(logs, fleet.log_lines())
    check(not any(frames.values()), 'check mode sent set frames: %s' % {k: v[:3] for k, v in frames.items() if v})
    print('3. check mode: 150 devices would change, each with its diff, no set frame in any simulator\'s log')

    # Site 1's simulator starts again, its devices back at their factory
    # settings: they change again, and the silent one fails.
    fleet.start_simulator(1, faults=['none,dev=%s' % SILENT])
    report, _ = fleet.playbook()
    expect_stats(report, failed_hosts=('site1',))
    expect_inventory(fleet, report, silent=(SILENT,))
    for k in SITES:
        for item in items(report, 'site%d' % k):
            if named(item) == SILENT:
                check(item.get('failed') and 'no answer' in item.get('msg', ''),
                      'the silent device did not fail with the reason: %s' % item)
            else:
                check(not item.get('failed') and item['changed'] == (k == 1),
                      'site %d, %s: %s' % (k, named(item), item.get('msg') or 'changed is %s' % item['changed']))
    print('4. a silent device: only its own entry failed (%s)' % next(
        i['msg'] for i in items(report, 'site1') if named(i) == SILENT))

    hostile(fleet)

    print('every JSON chronelctl printed holds to its schema (%d outputs)' % fleet.expect_outputs_hold_to_the_schema())


SHARED_ADDRESS_TASKS = ('Change the shared address', 'Change a device by its MAC, at the shared address',
                        'Reset the shared address', 'Reset a device by its MAC, at the shared address')


def hostile(fleet):
    k = HOSTILE
    net = site_net(k)
    shared = '%s.11' % net
    fleet.start_simulator(k, faults=['fail,dev=%s.20,cmd=0x03' % net, 'none,dev=%s.21,cmd=0x03' % net,
                                     'none,dev=%s.30' % net])
    fleet.start_twin(k, shared)
    sites = (k, TWIN)
    logs = fleet.log_lines(sites)
    report, _ = fleet.playbook(book='hostile.yml')
    host = 'site%d' % k

    listed = task_results(report, 'List the devices')[host]
    at_shared = sorted(d['mac'] or '' for d in listed['devices'] if d['address'] == shared)
    check(listed['conflicts'] == [shared] and at_shared == sorted(['02:00:C6:13:%02X:0B' % k, TWIN_MAC]) and
          any(shared in w for w in listed.get('warnings', [])),
          'the listing does not show both devices at %s and the conflict: conflicts %s, MACs there %s, warnings %s' % (
              shared, listed['conflicts'], at_shared, listed.get('warnings')))
    strict = task_results(report, 'List the devices, failing on a conflict')[host]
    check(strict.get('failed') and shared in strict['msg'], 'fail_on_conflict did not fail: %s' % strict.get('msg'))
    for name in SHARED_ADDRESS_TASKS:
        result = task_results(report, name)[host]
        check(result.get('failed') and TWIN_MAC in result['msg'] and ('02:00:C6:13:%02X:0B' % k) in result['msg'],
              '%s: did not fail naming both devices: %s' % (name, result.get('msg')))

    # The values: a gateway that is the subnet's broadcast and an address that
    # is its own, under the device's mask; a mask with holes, also to a device
    # that does not answer (the value is the reason, not the silence).
    refused = task_results(report, 'Ask for values no device can hold')[host]['results']
    for item, said in zip(refused, ('broadcast', 'subnet', 'contiguous', 'contiguous')):
        check(item.get('failed') and not item.get('changed') and said in item.get('msg', ''),
              '%s was not refused for its value: %s' % (item['item'], item.get('msg')))

    refusing, silent = task_results(report, 'Change what the devices refuse or never answer')[host]['results']
    for item, said in ((refusing, 'failure'), (silent, 'no answer')):
        check(item.get('failed') and item['changed'] is False and item['after']['gateway'] == '%s.1' % net and
              said in item.get('msg', ''),
              '%s: a set it %s was not reported as failed, unchanged, still holding the old gateway: %s' % (
                  item['item'], 'refused' if said == 'failure' else 'never answered',
                  dict(msg=item.get('msg'), changed=item.get('changed'), after=item.get('after'))))

    after = fleet.log_lines(sites)
    for address in (shared, '%s.12' % net, '%s.13' % net, '%s.30' % net):
        reached = [line for s in sites for line in after[s][len(logs[s]):]
                   if SET_FRAME.search(line) and (' > %s:' % address) in line]
        check(not reached, 'a set or reset frame reached %s: %s' % (address, reached[:3]))
    print('5. hostile devices: the conflict at %s listed and refused by address and by either MAC, bad values '
          'refused, a refused and an unanswered set failed as unchanged; no set frame to any of them' % shared)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--chronelctl', required=True)
    parser.add_argument('--device', required=True)
    parser.add_argument('--keep', action='store_true', help='keep the lab and the work folder, and say where')
    parser.add_argument('--show', action='store_true',
                        help='after the apply run, run the playbook once more with the default output, and print it')
    arguments = parser.parse_args()
    why = missing_support()
    if why:
        print('fleet test skipped: ' + why)
        return SKIPPED
    work = tempfile.mkdtemp(prefix='chronel-fleet-')
    os.chmod(work, 0o755)
    fleet = Fleet(os.path.abspath(arguments.chronelctl), os.path.abspath(arguments.device), work)
    subprocess.run([LAB, 'prune'], check=False)
    try:
        fleet.up()
        if arguments.show:
            fleet.playbook()
            print(fleet.playbook('--diff', '--check', '-e', 'gateway_host=253')[1])
            return 0
        behaviours(fleet)
        print('fleet test passed')
        return 0
    except (Failure, subprocess.CalledProcessError) as e:
        print('fleet test FAILED: %s' % (e.stderr if isinstance(e, subprocess.CalledProcessError) else e))
        return 1
    finally:
        if arguments.keep:
            print('kept: lab %s, work folder %s' % (fleet.name, work))
        else:
            fleet.down()
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
