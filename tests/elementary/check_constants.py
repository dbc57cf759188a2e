#!/usr/bin/env python3
"""Regenerates the elementary functions' constants with generate_constants.py
and compares them with the constants.h the library is built from, so that the
header stays what the generator writes (coefficients, thresholds and the
achieved errors beside them).

    check_constants.py GENERATOR CONSTANTS_H

Exit status 0 when they agree, 1 with a unified diff when they differ or the
generator fails, 77 (skipped) when the generator's dependency mpmath is
missing, unless the environment variable CI is set: then that fails too.
"""
import difflib
import importlib.util
import os
import subprocess
import sys

SKIPPED = 77


def main():
    generator, header = sys.argv[1], sys.argv[2]
    if importlib.util.find_spec("mpmath") is None:
        message = "mpmath (Debian: python3-mpmath) is missing, so the constants cannot be regenerated"
        if os.environ.get("CI"):
            print(f"check_constants: {message}, and CI is set", file=sys.stderr)
            return 1
        print(f"check_constants: skipped: {message}")
        return SKIPPED
    run = subprocess.run([sys.executable, generator], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"check_constants: {generator} failed with status {run.returncode}:\n{run.stderr}", file=sys.stderr)
        return 1
    with open(header, encoding="utf-8") as f:
        expected = f.read()
    if run.stdout == expected:
        print(f"check_constants: {header} is what {generator} writes")
        return 0
    diff = difflib.unified_diff(expected.splitlines(True), run.stdout.splitlines(True), header, "regenerated")
    sys.stdout.writelines(diff)
    print(f"check_constants: {header} differs from what {generator} writes (regenerate it: "
          f"python3 {generator} > {header})", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
