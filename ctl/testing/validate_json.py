#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks JSON that chronelctl printed against the schema of its output
(docs/chronelctl-output.schema.json), with Debian's python3-jsonschema.

  validate_json.py SCHEMA FILE ARGUMENT...   FILE holds the JSON; ARGUMENT...
                                             are chronelctl's, and name the command
  validate_json.py SCHEMA --readme README    the README names the schema's version

Exit status 0 when it holds, 1 when not (why on standard error), 2 on bad use.
"""
import json
import re
import sys

from jsonschema import Draft202012Validator


def command_schema(schema, arguments):
    """The schema of the first argument that names a command (a $defs entry
    that describes an array), and that command."""
    for argument in arguments:
        definition = schema["$defs"].get(argument)
        if isinstance(definition, dict) and definition.get("type") == "array":
            return argument, dict(definition, **{"$defs": schema["$defs"]})
    return None, None


def check_output(schema, path, arguments):
    command, definition = command_schema(schema, arguments)
    if command is None:
        print(f"no command of the schema among {arguments}", file=sys.stderr)
        return 2
    with open(path, encoding="utf-8") as file:
        try:
            document = json.load(file)
        except json.JSONDecodeError as error:
            print(f"{command}: not JSON: {error}", file=sys.stderr)
            return 1
    errors = sorted(Draft202012Validator(definition).iter_errors(document), key=lambda e: list(e.absolute_path))
    for error in errors:
        where = "/".join(str(part) for part in error.absolute_path)
        print(f"{command} output at /{where}: {error.message}", file=sys.stderr)
    return 1 if errors else 0


def check_readme(schema, path):
    with open(path, encoding="utf-8") as file:
        text = file.read()
    named = re.findall(r"JSON output schema version ([0-9.]+)", text)
    if named and all(version == schema["version"] for version in named):
        return 0
    print(f"{path} should name 'JSON output schema version {schema['version']}' (it names {named})", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    Draft202012Validator.check_schema(schema)
    if argv[2] == "--readme":
        return check_readme(schema, argv[3])
    return check_output(schema, argv[2], argv[3:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
