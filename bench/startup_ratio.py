#!/usr/bin/env python3
"""Start-up beside the floor: the program's sign-in screen against an empty Qt window.

Runs build/bench/bin/corvessa --startup-probe and build/bench/bin/empty_window_probe
interleaved, each with fresh empty home directories, on one X server (run it under
xvfb-run -a, or on a desktop), and prints for each the median time from launch to the first
painted frame, the resident memory after three idle seconds (and the part of it only the process
wrote, its private dirty pages) and the mapped shared objects, with the program's ratios to the
empty window.

The program talks to a stand-in service (corvessa-stand), as a user's talks to the service: it
asks for the current version right after its first frame. --offline leaves the service out; the
refused request then costs the program its exception path.

    cmake --build build/bench -j2 --target corvessa corvessa-stand empty_window_probe
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/startup_ratio.py --runs 15

--with-library <soname> adds a third probe, the empty window with that library loaded before it
starts (LD_PRELOAD): what linking it alone costs start-up, apart from anything the program does
with it. --before-bin <dir> adds the program of another build (the one before a change), run in
the same rounds, so a change is measured before and after at the same load.
"""
import argparse
import contextlib
import os
import statistics
import subprocess
import sys
import tempfile
import time

from program_environment import program_environment
from stand_service import running_stand

PROBES = {
    "corvessa": ["corvessa", "--startup-probe"],
    "empty window": ["empty_window_probe"],
}


def write_back(bin_dir):
    """Writes the files of `bin_dir` to disk. A fresh link's pages wait dirty in the page cache,
    and a process mapping them alone counts them among its private dirty pages."""
    for name in os.listdir(bin_dir):
        path = os.path.join(bin_dir, name)
        if os.path.isfile(path):
            with open(path, "rb") as built:
                os.fsync(built.fileno())


def run_once(bin_dir, argv, platform, env_file, preload=None):
    with tempfile.TemporaryDirectory(prefix="startup-") as home:
        env = program_environment(home, platform)
        if env_file:
            env["CORVESSA_ENV_FILE"] = env_file
        if preload:
            env["LD_PRELOAD"] = preload
        started = time.monotonic()
        program = subprocess.Popen([os.path.join(bin_dir, argv[0])] + argv[1:], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        first_frame_ms = None
        figures = {}
        for line in program.stdout:
            line = line.strip()
            if line == "first-frame" and first_frame_ms is None:
                first_frame_ms = (time.monotonic() - started) * 1000
            elif "=" in line:
                key, value = line.split("=", 1)
                figures[key] = float(value)
            if "mapped-objects" in figures:
                break
        program.wait(timeout=15)
        if first_frame_ms is None or "idle-rss-kib" not in figures:
            sys.exit(f"{argv[0]} printed no probe lines (exit {program.returncode})")
        return (first_frame_ms, figures["idle-rss-kib"] / 1024, figures["idle-private-dirty-kib"] / 1024,
                figures["mapped-objects"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--bin", default=os.path.join("build", "bench", "bin"))
    parser.add_argument("--platform", default="xcb" if os.environ.get("DISPLAY") else "offscreen")
    parser.add_argument("--with-library", metavar="SONAME", help="also time the empty window with this library preloaded")
    parser.add_argument("--before-bin", metavar="DIR", help="also time the program of this build, in the same rounds")
    parser.add_argument("--offline", action="store_true", help="no stand-in service: the update check is refused")
    args = parser.parse_args()

    probes = {name: (args.bin, argv, None) for name, argv in PROBES.items()}
    if args.with_library:
        probes["+ " + args.with_library] = (args.bin, PROBES["empty window"], args.with_library)
    if args.before_bin:
        probes["corvessa before"] = (args.before_bin, PROBES["corvessa"], None)
    for bin_dir in {bin_dir for bin_dir, _, _ in probes.values()}:
        write_back(bin_dir)
    samples = {name: [] for name in probes}
    with tempfile.TemporaryDirectory(prefix="startup-service-") as work, \
            (contextlib.nullcontext((None, None)) if args.offline else running_stand(args.bin, work)) as (_, env_file):
        for round_ in range(args.runs):
            # Every other round in the reverse order: a probe started right after one of the
            # program's runs ended starts some 10 ms slower, so no probe keeps that place.
            names = list(probes) if round_ % 2 == 0 else list(reversed(probes))
            for name in names:
                bin_dir, argv, preload = probes[name]
                samples[name].append(run_once(bin_dir, argv, args.platform, env_file, preload))

    medians = {name: [statistics.median(column) for column in zip(*rows)] for name, rows in samples.items()}
    service = "no service" if args.offline else "the stand-in service answering"
    print(f"platform {args.platform}, {service}, {args.runs} interleaved runs each, medians; load average {os.getloadavg()[0]:.1f}")
    width = max(14, *(len(name) for name in medians))
    print(f"{'':{width}} {'first frame':>12} {'idle resident':>14} {'private dirty':>14} {'mapped objects':>15}")
    for name, (frame, rss, dirty, objects) in medians.items():
        print(f"{name:{width}} {frame:9.1f} ms {rss:10.1f} MiB {dirty:10.1f} MiB {objects:15.0f}")
    floor = medians["empty window"]
    for name in ("corvessa before", "corvessa"):
        if name in medians:
            label = "ratio" if name == "corvessa" else "ratio before"
            print(f"{label:{width}} " + " ".join(f"{o / f:{w}.2f}x" for o, f, w in zip(medians[name], floor, (11, 13, 13, 14))))


if __name__ == "__main__":
    main()
