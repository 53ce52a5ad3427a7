#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The fleet benchmark's figures (the JSON of fleet_bench.py --results, of one
run or of several runs of one fleet) as a Markdown table: each play beside N
times the single-site run of the same shape and play (the sites one after
another)."""

import json
import sys


def main():
    bench = None
    for path in sys.argv[1:]:  # runs of one fleet, one after another
        with open(path) as source:
            run = json.load(source)
        if bench is None:
            bench = run
        else:
            bench['results'] += run['results']
    sites = bench['sites']
    single = {(r['shape'], r['play']): r['wall'] for r in bench['results'] if r['sites'] == 1}
    print('%d sites of %d devices; lossy jump links: sites %s; site %d behind two routers.\n' % (
        sites, bench['devices'], ', '.join(map(str, bench['impaired'])), sites))
    print('| shape | forks | sites | play | wall s | %d x one site s | controller CPU s | per site | '
          'jump host CPU s per site | controller peak Pss MB | peak processes (ssh) | load 1 min | judged |' % sites)
    print('|---|---|---|---|---|---|---|---|---|---|---|---|---|')
    for r in bench['results']:
        cpu = r['controller_user'] + r['controller_system']
        jumps = [v for v in r['jump_cpu'].values() if v > 0]
        one_site = single.get((r['shape'], r['play']))
        print('| %s | %d | %d | %s | %.1f | %s | %.1f | %.2f | %s | %.0f | %d (%d) | %.1f-%.1f | %s |' % (
            r['shape'], r['forks'], r['sites'], r['play'], r['wall'],
            '%.1f' % (one_site * sites) if one_site and r['sites'] > 1 else '-',
            cpu, cpu / r['sites'], '%.2f' % (sum(jumps) / len(jumps)) if jumps else '-',
            r['peak_pss_mb'], r['peak_processes'], r['peak_ssh'], r['load_before'], r['load_after'],
            r['verdict'].split(':')[0].lower()))


if __name__ == '__main__':
    main()
