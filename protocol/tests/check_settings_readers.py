#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the readers of the settings table outside C++ follow it: the
JSON output schema's settings properties (show, search --details and what a
read gives) and the Ansible collection's columns and settable fields.

  check_settings_readers.py TABLE_PROGRAM SCHEMA MODULE_UTILS

TABLE_PROGRAM prints the table as JSON (chronel-settings-table)."""

import importlib.util
import json
import subprocess
import sys

SCHEMA_REFERENCE = {'mode': '#/$defs/mode', 'address': '#/$defs/ipv4Address', 'mac': '#/$defs/macAddress'}


def schema_problems(schema, table):
    columns = [row['column'] for row in table]
    definitions = schema['$defs']
    problems = []

    def expect(where, found, wanted):
        if found != wanted:
            problems.append(f'{where}: {found} where the settings table gives {wanted}')

    show = definitions['show']['items']
    expect('show: properties', list(show['properties']), ['device', 'status'] + columns + ['error'])
    expect('show: required', show['required'], ['device', 'status'] + columns + ['error'])
    search = definitions['search']['items']
    expect('search: properties after conflict', list(search['properties'])[5:], ['status'] + columns + ['error'])
    expect('search: what status brings', search['dependentRequired']['status'], columns + ['error'])
    read = definitions['settingsRead']
    expect('settingsRead: properties when read', list(read['then']['properties']), columns + ['error'])
    # Past 'ok', a status may bring every value as the device gave it (one
    # nested if/then per such status); the last else is the row read nothing.
    otherwise = read['else']
    while 'if' in otherwise:
        expect('settingsRead: properties when given as they came', list(otherwise['then']['properties']),
               columns + ['error'])
        otherwise = otherwise['else']
    expect('settingsRead: properties when not read', list(otherwise['properties']), columns + ['error'])
    for row in table:
        expect(f"settingsRead: {row['column']} when read",
               read['then']['properties'].get(row['column'], {}).get('$ref'), SCHEMA_REFERENCE[row['kind']])
    return problems


def collection_problems(path, table):
    location = importlib.util.spec_from_file_location('chronelctl_module_utils', path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    columns = [row['column'] for row in table]
    settable = [row['column'] for row in table if row['set'] is not None]
    problems = []
    if list(module.SETTING_COLUMNS) != columns:
        problems.append(f'SETTING_COLUMNS is {module.SETTING_COLUMNS}; the settings table gives {columns}')
    if list(module.SETTING_FIELDS) != settable:
        problems.append(f'SETTING_FIELDS is {module.SETTING_FIELDS}; the settable rows are {settable}')
    row = {column: f'value of {column}' for column in columns}
    device = module.device_from_row('198.18.0.10', dict(row, status='ok', error=None))
    missing = [column for column in columns if device.get(column) != row[column]]
    if missing:
        problems.append(f'device_from_row leaves out {missing}')
    return problems


def main(arguments):
    if len(arguments) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table = json.loads(subprocess.run([arguments[0]], check=True, capture_output=True, text=True).stdout)
    with open(arguments[1], encoding='utf-8') as schema_file:
        schema = json.load(schema_file)
    problems = schema_problems(schema, table) + collection_problems(arguments[2], table)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
