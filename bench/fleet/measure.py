# SPDX-License-Identifier: MIT
"""The costs of one ansible-playbook run: wall time, the controller's CPU
(ansible-playbook and every process under it, ssh masters included), the CPU
spent in each jump host, and the controller's peak memory and process count.

This process makes itself a child subreaper, so that the ssh masters Ansible
leaves behind (ControlPersist) are reparented to it; after each run they are
ended and reaped here, and their CPU lands in this process's children usage
with the run that started them.
"""

import ctypes
import os
import resource
import signal
import subprocess
import threading
import time

PR_SET_CHILD_SUBREAPER = 36
TICKS = os.sysconf('SC_CLK_TCK')


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), 'prctl(PR_SET_CHILD_SUBREAPER)')


def stat_fields(pid):
    with open('/proc/%d/stat' % pid) as stat:
        return stat.read().rsplit(')', 1)[1].split()


def cumulative_cpu(pid):
    """CPU seconds of a process and of its children it has reaped (utime, stime, cutime, cstime)."""
    try:
        fields = stat_fields(pid)
    except OSError:
        return 0.0
    # Fields after the name, counted from "state" (field 3): utime is 14th.
    return sum(int(fields[i]) for i in (11, 12, 13, 14)) / TICKS


def _namespace_inode(path):
    try:
        return os.stat(path).st_ino
    except OSError:
        return None


def _pss_kb(pid):
    try:
        with open('/proc/%d/smaps_rollup' % pid) as rollup:
            for line in rollup:
                if line.startswith('Pss:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def command_name(pid):
    try:
        with open('/proc/%d/comm' % pid) as comm:
            return comm.read().strip()
    except OSError:
        return ''


class NamespaceSampler(threading.Thread):
    """Every half second, the processes in one network namespace: the peak of
    their summed proportional memory (Pss), of their count and of ssh clients."""

    def __init__(self, netns_name):
        super().__init__(daemon=True)
        self.inode = _namespace_inode('/run/netns/' + netns_name)
        self.peak_pss_kb = self.peak_processes = self.peak_ssh = 0
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.wait(0.5):
            self.sample()

    def sample(self):
        pss = processes = ssh = 0
        for entry in os.listdir('/proc'):
            if not entry.isdigit() or _namespace_inode('/proc/%s/ns/net' % entry) != self.inode:
                continue
            pid = int(entry)
            processes += 1
            pss += _pss_kb(pid)
            ssh += command_name(pid) == 'ssh'
        self.peak_pss_kb = max(self.peak_pss_kb, pss)
        self.peak_processes = max(self.peak_processes, processes)
        self.peak_ssh = max(self.peak_ssh, ssh)

    def stop(self):
        self.stopping.set()
        self.join()


def end_namespace_processes(netns_name):
    """Ends every process in a network namespace (ansible-playbook's workers
    outlive a playbook that was stopped), this one excepted."""
    inode = _namespace_inode('/run/netns/' + netns_name)
    for entry in os.listdir('/proc'):
        if entry.isdigit() and int(entry) != os.getpid() and _namespace_inode('/proc/%s/ns/net' % entry) == inode:
            try:
                os.kill(int(entry), signal.SIGTERM)
            except OSError:
                pass


def end_orphaned_ssh():
    """Ends and reaps the ssh masters reparented to this process."""
    mine = []
    for entry in os.listdir('/proc'):
        if entry.isdigit() and command_name(int(entry)) == 'ssh':
            try:
                if int(stat_fields(int(entry))[1]) == os.getpid():
                    mine.append(int(entry))
            except OSError:
                continue
    for pid in mine:
        os.kill(pid, signal.SIGTERM)
    for pid in mine:
        os.waitpid(pid, 0)
    return len(mine)


def timed_run(argv, env, controller_netns, jump_pids, log_path):
    """Runs argv to its end; the figures of the run as a dict."""
    before_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    before_jumps = {k: cumulative_cpu(pid) for k, pid in jump_pids.items()}
    load_before = os.getloadavg()[0]
    sampler = NamespaceSampler(controller_netns)
    sampler.start()
    started = time.monotonic()
    with open(log_path, 'w') as log:
        status = subprocess.run(argv, env=env, stdout=log, stderr=subprocess.STDOUT).returncode
    wall = time.monotonic() - started
    sampler.stop()
    load_after = os.getloadavg()[0]
    masters = end_orphaned_ssh()
    time.sleep(1)  # the jump hosts' sshd reap the sessions the masters held
    after_children = resource.getrusage(resource.RUSAGE_CHILDREN)
    jump_cpu = {k: cumulative_cpu(pid) - before_jumps[k] for k, pid in jump_pids.items()}
    return dict(status=status, wall=wall,
                controller_user=after_children.ru_utime - before_children.ru_utime,
                controller_system=after_children.ru_stime - before_children.ru_stime,
                jump_cpu=jump_cpu, peak_pss_mb=sampler.peak_pss_kb / 1024.0,
                peak_processes=sampler.peak_processes, peak_ssh=sampler.peak_ssh, ssh_masters=masters,
                load_before=load_before, load_after=load_after)
