#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fleet benchmark: one controller commissions many sites through their
jump hosts with ansible-playbook and the collection chronel.devices.

The routed lab (tests/lab/lab.sh --sites N-1 --far --jump): N sites of D
simulated devices, each behind the router with its own jump host (sshd in the
jump host's namespace, as the fleet test runs it); site N sits behind two
routers, and the sites of --impaired have lossy jump links (--impairment:
crossed by the ssh sessions and by chronelctl's traffic with the devices).

For each shape (per-device tasks, one chronel_device list per site, one
plan per site) and each count of
forks, four plays, each one ansible-playbook run: inventory every device;
the gateway change in check mode; the change; the same change again. The
same four plays limited to site 1 give the single-site time; 20 times it is
what running the sites one after another would take. A play that pings the
jump host once per device gives Ansible's own cost per task.

Each play is judged: every device listed and read; every device would change,
with no change frame in any simulator's log; every device changed; nothing
changed. At the end every device's settings, as its last answers in the
simulators' logs show, must be the last gateway given to its site.

Needs root, ip netns, nft, sshd, ssh and ansible-playbook.

  fleet_bench.py --chronelctl PATH --device PATH [--sites 20] [--devices 50] [--forks 5,20] ...
"""

import argparse
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'lab', 'fleet'))
import fleet_test  # noqa: E402  (the fleet test's lab, keys and sshd; its record callback)
import device_logs  # noqa: E402
import measure  # noqa: E402

SHAPES = {'device': 'per_device.yml', 'list': 'per_site_list.yml', 'plan': 'per_site_plan.yml'}
PLAYS = ('inventory', 'check', 'change', 'again')
MASK = '255.255.255.0'


# The kernel keeps one neighbour table for every network namespace, at most
# gc_thresh3 entries (1024 by default); past it a datagram whose neighbour is
# not in the table yet is dropped. Twenty jump hosts with 50 devices pinned
# each hold about 1,060, before other labs' entries.
NEIGHBOUR_LIMIT = '/proc/sys/net/ipv4/neigh/default/gc_thresh3'


def make_neighbour_room(entries):
    """Raises the neighbour table's limit to hold `entries` more than it does now; gives the old limit."""
    with open(NEIGHBOUR_LIMIT) as limit:
        old = int(limit.read())
    if entries + 1024 > old:
        with open(NEIGHBOUR_LIMIT, 'w') as limit:
            limit.write(str(entries + 1024))
    return old


def restore_neighbour_limit(old):
    with open(NEIGHBOUR_LIMIT, 'w') as limit:
        limit.write(str(old))


def site_host(k):
    return 'site%d' % k


class FleetBench(fleet_test.Fleet):
    """The lab of the benchmark; sshd, keys and simulators as the fleet test starts them."""

    def __init__(self, arguments, work):
        # The fleet test's helpers size the fleet by its module's SITES and DEVICES.
        fleet_test.SITES = tuple(range(1, arguments.sites + 1))
        fleet_test.DEVICES = arguments.devices
        super().__init__(arguments.chronelctl, arguments.device, work)
        # The real program, not the test's recorder: a Python start per call would weigh on the figures.
        self.chronelctl = arguments.chronelctl
        self.name = arguments.name or 'fbn%d' % os.getpid()
        self.arguments = arguments
        self.sshd = {}
        self.gateways = {}  # site -> the gateway host it was last given

    def up(self):
        a = self.arguments
        impair = []
        for k in a.impaired:
            impair += ['--impair', 'jump%d=%s' % (k, a.impairment)]
        self.lab('up', '--sites', str(a.sites - 1), '--far', '--jump', '--devices', str(a.devices), *impair)
        for k in fleet_test.SITES:
            self.pin_neighbours(k)
        self.make_keys()
        for k in fleet_test.SITES:
            self.start_simulator(k)
            self.start_sshd_patiently(k)
            self.sshd[k] = self.sshd_pid(k)

    def start_sshd_patiently(self, k, seconds=60):
        """sshd as the fleet test starts it, given longer to answer: a loaded
        machine's key exchange alone can take seconds."""
        try:
            self.start_sshd(k)
            return
        except fleet_test.Failure:
            pass
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            probe = subprocess.run([fleet_test.LAB, 'exec', '--name', self.name, 'controller', 'ssh'] +
                                   self.ssh_options() + ['root@%s.2' % fleet_test.site_net(k), 'true'],
                                   capture_output=True)
            if probe.returncode == 0:
                return
        raise fleet_test.Failure('sshd of jump host %d did not answer in %d s' % (k, seconds))

    def sshd_pid(self, k):
        """The pid of jump host k's listening sshd, whose CPU counts its sessions' once they end."""
        namespace = '%s-j%d' % (self.name, k)
        pids = subprocess.run(['ip', 'netns', 'pids', namespace], capture_output=True, text=True).stdout.split()
        for pid in map(int, pids):
            parent = int(measure.stat_fields(pid)[1])
            if measure.command_name(pid) == 'sshd' and measure.command_name(parent) != 'sshd':
                return pid
        raise fleet_test.Failure('no sshd in %s' % namespace)

    def write_inventory(self, gateway_host):
        a = self.arguments
        hosts = {}
        for k in fleet_test.SITES:
            lossy = k in a.impaired
            hosts[site_host(k)] = dict(ansible_host='%s.2' % fleet_test.site_net(k),
                                       site_gateway='%s.%d' % (fleet_test.site_net(k), gateway_host),
                                       site_devices=fleet_test.device_addresses(k),
                                       chronel_retries=8 if lossy else 2, search_repeat=6 if lossy else 1)
        return self.save_inventory(dict(sites=dict(hosts=hosts, vars=self.site_vars())))

    def play(self, book, forks, gateway_host, limit=None, extra=()):
        """One timed ansible-playbook run: (its figures, its record)."""
        record = os.path.join(self.work, 'record.json')
        if os.path.exists(record):
            os.remove(record)
        env = self.playbook_env(record, forks)
        argv = [fleet_test.LAB, 'exec', '--name', self.name, 'controller', 'ansible-playbook', '-i',
                self.write_inventory(gateway_host), os.path.join(HERE, book)] + list(extra)
        if limit:
            argv += ['--limit', limit]
        figures = measure.timed_run(argv, env, '%s-ctl' % self.name, self.sshd,
                                    os.path.join(self.work, 'play-%d.log' % time.monotonic_ns()))
        if not os.path.exists(record):
            raise fleet_test.Failure('ansible-playbook did not finish (exit status %d)' % figures['status'])
        with open(record) as recorded:
            return figures, json.load(recorded)

    def log_lines(self, sites=None):
        return super().log_lines(sites or fleet_test.SITES)

    def set_frames_since(self, before):
        now = self.log_lines()
        return {k: device_logs.change_frames(now[k][len(before[k]):]) for k in now}

    def wrong_settings(self):
        """What differs between the devices' last answers and what each site was given."""
        logs = self.log_lines()
        wrong = []
        for k, gateway_host in sorted(self.gateways.items()):
            net = fleet_test.site_net(k)
            wanted = {address: dict(mode='static', ip=address, mask=MASK, gateway='%s.%d' % (net, gateway_host))
                      for address in fleet_test.device_addresses(k)}
            wrong += device_logs.wrong_settings(logs[k], wanted)
        return wrong


def task_hosts(record, name):
    for task in record['tasks']:
        if task['name'] == name:
            return task['hosts']
    raise fleet_test.Failure('the record has no task %r' % name)


def changed_devices(record, shape):
    """How many devices the play changed (in check mode, would change), from its record."""
    if shape == 'device':
        return sum(bool(item.get('changed')) for result in task_hosts(record, 'Give the device the site\'s gateway').values()
                   for item in result.get('results', []))
    if shape == 'list':
        return sum(bool(entry.get('changed')) for result in task_hosts(
            record, 'Give the site\'s devices the site\'s gateway').values() for entry in result.get('results', []))
    rows = [row for result in task_hosts(record, 'Apply the site\'s plan').values()
            for row in json.loads(result.get('stdout') or '[]')]
    return sum(row.get('result') in ('done', 'pending', 'would change') for row in rows)


def judge(bench, play, shape, record, sites, frames):
    """Raises Failure unless the play did what it must on every site of `sites`."""
    for k in sites:
        stats = record['stats'].get(site_host(k))
        fleet_test.check(stats is not None and stats['unreachable'] == 0 and stats['failures'] == 0,
                         'site %d: %s; %s' % (k, stats, '; '.join(fleet_test.failure_messages(record, site_host(k)))[:2000]))
    total = len(sites) * bench.arguments.devices
    if play == 'inventory':
        for k, result in task_hosts(record, 'List the site\'s devices').items():
            listed = sorted(d['address'] for d in result['devices'] if d.get('status') == 'ok')
            fleet_test.check(listed == sorted(fleet_test.device_addresses(int(k[4:]))),
                             '%s listed and read %d devices, not %d' % (k, len(listed), bench.arguments.devices))
        return
    changed = changed_devices(record, shape)
    reached = sum(len(addresses) for addresses in frames.values())
    wanted = {'check': (total, 0), 'change': (total, total), 'again': (0, 0)}[play]
    fleet_test.check((changed, reached) == wanted, '%s: %d devices changed and %d reached by change frames, not %d and %d'
                     % (play, changed, reached, wanted[0], wanted[1]))


def run_shape(bench, shape, forks, sites, gateway_host, results):
    """The four plays of one shape at one count of forks, over `sites`; each judged and its figures kept."""
    limit = None if len(sites) == bench.arguments.sites else ','.join(site_host(k) for k in sites)
    for play in PLAYS:
        book = 'inventory.yml' if play == 'inventory' else SHAPES[shape]
        logs = bench.log_lines()
        figures, record = bench.play(book, forks, gateway_host, limit, ['--check'] if play == 'check' else [])
        frames = bench.set_frames_since(logs)
        try:
            judge(bench, play, shape, record, sites, frames)
            verdict = 'right'
        except fleet_test.Failure as e:
            verdict = 'WRONG: %s' % e
        if play == 'change':
            bench.gateways.update({k: gateway_host for k in sites})
        figures.update(shape=shape, forks=forks, sites=len(sites), play=play, verdict=verdict)
        results.append(figures)
        results.save()
        print('%-6s forks %2d, %2d sites, %-9s %6.1f s wall, controller CPU %6.1f s, load %.1f: %s' % (
            shape, forks, len(sites), play, figures['wall'], figures['controller_user'] + figures['controller_system'],
            figures['load_before'], verdict[:3000]), flush=True)


def run_noop(bench, forks, results):
    figures, _ = bench.play('noop.yml', forks, 254)
    verdict = 'right' if figures['status'] == 0 else 'WRONG: ansible-playbook exit status %d' % figures['status']
    figures.update(shape='noop', forks=forks, sites=bench.arguments.sites, play='ping per device', verdict=verdict)
    results.append(figures)
    results.save()
    print('noop   forks %2d, %2d sites, ping      %6.1f s wall' % (forks, bench.arguments.sites, figures['wall']), flush=True)


class Results(list):
    """Every play's figures, written out after each play, so that a run cut short keeps what it measured."""

    def __init__(self, arguments):
        super().__init__()
        self.arguments = arguments

    def save(self):
        if self.arguments.results:
            with open(self.arguments.results, 'w') as out:
                json.dump(dict(sites=self.arguments.sites, devices=self.arguments.devices,
                               impaired=self.arguments.impaired, results=self), out, indent=1)


def measurements(arguments):
    """What to measure, in order: (shape, forks, sites of the run); forks 1 is site 1 alone."""
    runs = []
    for run in arguments.runs.split(','):
        shape, forks = run.split(':')
        if shape not in SHAPES and shape != 'noop':
            raise SystemExit('fleet_bench.py: no shape %r (plan, list, device, noop)' % shape)
        runs.append((shape, int(forks), (1,) if forks == '1' else fleet_test.SITES))
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--chronelctl', required=True)
    parser.add_argument('--device', required=True)
    parser.add_argument('--sites', type=int, default=20, help='sites, the last behind two routers (at least 2)')
    parser.add_argument('--devices', type=int, default=50, help='devices per site')
    parser.add_argument('--impaired', default='2,12', help='sites with a lossy jump link (those up to --sites)')
    parser.add_argument('--impairment', default='loss 10% duplicate 5%')
    parser.add_argument('--runs', default='plan:1,plan:20,plan:5,list:1,list:20,list:5,device:1,noop:20,device:20,noop:5,device:5',
                        help='SHAPE:FORKS in the order to measure; SHAPE is plan (a plan per site), list (a '
                        'chronel_device list per site), device (a task per device) or noop (a ping per device); '
                        'FORKS 1 is site 1 alone')
    parser.add_argument('--until', help='start no new measurement at or after this time (HH:MM, UTC)')
    parser.add_argument('--name', help='the lab\'s name (default fbn and this process id)')
    parser.add_argument('--results', help='write every figure to this JSON file')
    parser.add_argument('--keep', action='store_true', help='keep the lab and the work folder, and say where')
    arguments = parser.parse_args()
    arguments.impaired = [int(k) for k in arguments.impaired.split(',') if k and int(k) <= arguments.sites]
    arguments.chronelctl = os.path.abspath(arguments.chronelctl)
    arguments.device = os.path.abspath(arguments.device)
    if arguments.sites < 2:
        parser.error('--sites must be at least 2 (the last one is the far site)')
    why = fleet_test.missing_support()
    if why:
        print('fleet benchmark skipped: ' + why)
        return fleet_test.SKIPPED
    measure.become_subreaper()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))  # ends the run through its cleanup
    work = tempfile.mkdtemp(prefix='chronel-fleet-bench-')
    os.chmod(work, 0o755)
    bench = FleetBench(arguments, work)
    results = Results(arguments)
    gateway_hosts = iter(range(254, 200, -1))  # a new gateway for every measured change
    old_limit = make_neighbour_room(arguments.sites * (arguments.devices + 3))
    try:
        started = time.monotonic()
        bench.up()
        print('lab %s up: %d sites of %d devices in %.0f s (far site %d, lossy jump links %s)' % (
            bench.name, arguments.sites, arguments.devices, time.monotonic() - started, arguments.sites,
            arguments.impaired), flush=True)
        for shape, forks, sites in measurements(arguments):
            if arguments.until and time.strftime('%H:%M', time.gmtime()) >= arguments.until:
                print('not measured (past %s UTC): %s at forks %d over %d sites' % (
                    arguments.until, shape, forks, len(sites)), flush=True)
            elif shape == 'noop':
                run_noop(bench, forks, results)
            else:
                run_shape(bench, shape, forks, sites, next(gateway_hosts), results)
        wrong = bench.wrong_settings()
        fleet_test.check(not wrong, 'devices whose last answers differ from their plan: %s' % '; '.join(wrong[:20]))
        print('every device of the %d sites holds its site\'s last gateway, as its last answers in the logs show'
              % len(bench.gateways))
        wrong_plays = [r for r in results if r.get('verdict', 'right') != 'right']
        fleet_test.check(not wrong_plays, '%d plays did not do what they must (above)' % len(wrong_plays))
        return 0
    except (fleet_test.Failure, subprocess.CalledProcessError) as e:
        print('fleet benchmark FAILED: %s' % (e.stderr if isinstance(e, subprocess.CalledProcessError) else e))
        return 1
    finally:
        restore_neighbour_limit(old_limit)
        if arguments.keep:
            print('kept: lab %s, work folder %s' % (bench.name, work))
        else:
            measure.end_namespace_processes('%s-ctl' % bench.name)
            bench.down()
            measure.end_orphaned_ssh()
            subprocess.run(['rm', '-rf', work], check=False)


if __name__ == '__main__':
    sys.exit(main())
