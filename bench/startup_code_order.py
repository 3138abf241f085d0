#!/usr/bin/env python3
"""Lists the program's start-up code for its link: writes cmake/startup_code_order.txt.

Runs build/bench/bin/corvessa --startup-probe under Valgrind's callgrind, with a fresh empty home
each time, until the probe ends (the first frame and three idle seconds after it), and writes every
function of the program's own executable that any of the runs entered, by the names the linker
knows them by, sorted by name (so a regenerated list reads as a small diff). An optimised build
links these functions side by side at the front of the program's code (cmake/CorvessaCodeOrder.cmake),
so a start touches a few hundred KiB of the executable instead of most of it.

The list only moves code. The linker skips a name that no longer exists, and a function missing
from the list stays where it would have been: a stale list costs start-up time, never correctness.
Regenerate it when start-up changes (a screen, a service or a library call before the first frame),
from an optimised build of the same sources, on an X server like the start-up measurements:

    cmake --build build/bench -j2 --target corvessa
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/startup_code_order.py
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

from program_environment import program_environment

ORDER_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "cmake", "startup_code_order.txt")
HEADER = """\
# The program's start-up code, laid first in optimised links (cmake/CorvessaCodeOrder.cmake).
# Written by bench/startup_code_order.py from {runs} run(s) of `corvessa --startup-probe` on a fresh
# home ({platform}); regenerate it with that script: a stale entry only costs start-up time.
"""


def defined_functions(program):
    """Size of every function defined in the executable, by its symbol name."""
    listing = subprocess.run(["nm", "--print-size", "--defined-only", program],
                             check=True, capture_output=True, text=True).stdout
    sizes = {}
    for line in listing.splitlines():
        fields = line.split(" ", 3)
        if len(fields) == 4 and fields[2] in "tTwW":
            sizes[fields[3]] = int(fields[1], 16)
    return sizes


def entered_functions(profile, program):
    """Functions of `program` that a callgrind profile (uncompressed names) saw run."""
    names = set()
    in_program = False
    with open(profile, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("ob="):
                in_program = os.path.realpath(line[3:].strip()) == program
            elif line.startswith("fn=") and in_program:
                # Callgrind marks the deeper levels of a recursion as name'2, name'3...
                names.add(line[3:].strip().split("'", 1)[0])
    return names


def profile_once(program, arguments, platform, output_dir):
    with tempfile.TemporaryDirectory(prefix="startup-order-") as home:
        env = program_environment(home, platform)
        # %p: a process the program forks writes a profile of its own, which counts too.
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        "--dump-instr=no", f"--callgrind-out-file={output_dir}/callgrind.%p",
                        program] + arguments,
                       env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join("build", "bench", "bin"))
    parser.add_argument("--runs", type=int, default=5, help="profiled starts; the list is their union")
    parser.add_argument("--platform", default="xcb" if os.environ.get("DISPLAY") else "offscreen")
    parser.add_argument("--output", default=ORDER_FILE)
    args = parser.parse_args()

    program = os.path.realpath(os.path.join(args.bin, "corvessa"))
    sizes = defined_functions(program)
    entered = set()
    with tempfile.TemporaryDirectory(prefix="startup-profiles-") as profiles:
        for _ in range(args.runs):
            profile_once(program, ["--startup-probe"], args.platform, profiles)
        for profile in glob.glob(os.path.join(profiles, "callgrind.*")):
            entered |= entered_functions(profile, program)
    listed = sorted(entered & sizes.keys())
    if not listed:
        sys.exit(f"no function of {program} was seen running: is it an optimised build with its symbols?")
    with open(args.output, "w", encoding="utf-8") as order:
        order.write(HEADER.format(runs=args.runs, platform=args.platform))
        order.writelines(name + "\n" for name in listed)
    start_up = sum(sizes[name] for name in listed)
    print(f"{len(listed)} functions, {start_up / 1024:.0f} KiB of {sum(sizes.values()) / 1024:.0f} KiB of code,"
          f" written to {os.path.relpath(args.output)}")


if __name__ == "__main__":
    main()
