#!/usr/bin/env python3
"""Holds what brontaflex-cli really prints with --json, and the lines it
really appends to a run log, to the JSON Schemas the package ships.

Every command runs on the emulated POD, on one POD and on several, ending
well and ending badly, so that each shape a script can meet is checked.

Usage: json_schema_test.py CLI SAMPLE_PROGRAM SCHEMA_FOLDER
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import jsonschema


def Why(error):
    """The deepest reason a value failed, and where in it."""
    best = jsonschema.exceptions.best_match([error] + list(error.context or []))
    return f"{'/'.join(str(part) for part in best.absolute_path)}: {best.message}"


def Problem(validator, text):
    """Why `text` is not one JSON value that `validator` accepts; None when it is."""
    try:
        validator.validate(json.loads(text))
    except json.JSONDecodeError as error:
        return f"not JSON: {error}"
    except jsonschema.ValidationError as error:
        return Why(error)
    return None


def main():
    cli, sample, schemas = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    report = jsonschema.Draft202012Validator(json.loads((schemas / "report.schema.json").read_text()))
    log_line = jsonschema.Draft202012Validator(
        json.loads((schemas / "log-line.schema.json").read_text()))
    jsonschema.Draft202012Validator.check_schema(report.schema)
    jsonschema.Draft202012Validator.check_schema(log_line.schema)

    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        log = scratch / "run.log"
        env = dict(os.environ, BRONTAFLEX_DRIVER="emulator",
                   BRONTAFLEX_EMULATOR_STATE=str(scratch / "pod"), BRONTAFLEX_LOG="")
        logged = ["--log", str(log)]
        runs = [
            (["target-write", sample] + logged, 0),
            (["target-write", sample, "--serial", "0x3E8010", "--serial-start", "7"] + logged, 0),
            (["target-erase", "--device", "F2808", "--erase", "A,C"] + logged, 0),
            (["target-reset"] + logged, 0),
            (["pod-write", sample] + logged, 0),
            (["pod-verify", sample] + logged, 0),
            (["pod-info"] + logged, 0),
            (["target-write", str(scratch / "missing.out")] + logged, 11),
            (["target-reset", "--pod", "BFX00009"] + logged, 21),
            (["pod-write", sample, "--all-pods"] + logged, 0),
            (["pod-info", "--all-pods", "--expect-pods", "3"] + logged, 29),
            (["target-write", sample, "--all-pods", "--serial", "0x3E8010", "--serial-start", "9"]
             + logged, 0),
            (["target-write", sample, "--device", "F9999"], 64),
            (["info", sample], 0),
            (["info", str(scratch / "missing.out")], 1),
            (["list"], 0),
            (["doctor"], None),
        ]
        failures = 0
        for args, status in runs:
            pods = "2" if "--all-pods" in args else "1"
            done = subprocess.run([cli] + args + ["--json"], capture_output=True, text=True,
                                  env=dict(env, BRONTAFLEX_EMULATOR_PODS=pods), check=False)
            name = " ".join(args[:1] + [a for a in args[1:] if a.startswith("--")])
            if status is not None and done.returncode != status:
                print(f"{name}: exit {done.returncode}, not {status}\n{done.stderr}")
                failures += 1
                continue
            if problem := Problem(report, done.stdout):
                print(f"{name}: {problem}\n{done.stdout}")
                failures += 1
        lines = log.read_text(encoding="utf-8").splitlines()
        for line in lines:
            if problem := Problem(log_line, line):
                print(f"log line: {problem}\n{line}")
                failures += 1
        # A line for each POD a run used, one for a run that used none.
        expected_lines = sum(2 if "--all-pods" in args and status == 0 else 1
                             for args, status in runs if "--log" in args)
        if len(lines) != expected_lines:
            print(f"{len(lines)} log lines, not {expected_lines}")
            failures += 1
    print(f"{len(runs)} outputs and {len(lines)} log lines checked, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
