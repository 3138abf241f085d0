#!/usr/bin/env python3
"""Prints "<file> <key>" for each source named on the command line.

The key is a hash of the file as the compiler sees it (preprocessed, with every header it
includes, comments kept so that NOLINT marks count) and of the lint settings given in
LINT_SALT. Two runs that would read the same text under the same checks get the same key,
so scripts/lint.sh can skip a file whose key it already saw pass. Paths of the checkout and
the build folder are taken out first, so clones in other folders share results.
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

build_dir, files = sys.argv[1], sys.argv[2:]
root = os.getcwd()
salt = os.environ.get("LINT_SALT", "").encode()
commands = {}
with open(os.path.join(build_dir, "compile_commands.json")) as f:
    for entry in json.load(f):
        commands[os.path.realpath(entry["file"])] = entry


def preprocess_args(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            out.append(arg)
    return out + ["-E", "-P", "-C"]


def key(path):
    entry = commands.get(os.path.realpath(path))
    if entry is None:
        return path, "none"
    text = subprocess.run(preprocess_args(entry), cwd=entry["directory"], capture_output=True).stdout
    text = text.replace(os.path.realpath(build_dir).encode(), b"@build").replace(root.encode(), b"@src")
    return path, hashlib.sha256(salt + b"\0" + text).hexdigest()


with ThreadPoolExecutor(max_workers=int(os.environ.get("LINT_JOBS", "3"))) as pool:
    for path, digest in pool.map(key, files):
        print(path, digest)
