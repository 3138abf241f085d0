#!/usr/bin/env python3
"""Signed in with many chats: how many channels the program authorises and keeps, and its memory.

Starts build/bench/bin/corvessa-stand with --seed-chats N (N conversations more for the demo user)
on a free port, then build/bench/bin/corvessa with a fresh home pointed at it on the X server this
runs under, asks for a QR sign-in by keyboard (xdotool) and approves it as the first demo user,
then watches it for a minute (--seconds): its lists load and it follows the chats in sight.
Prints the /broadcasting/auth requests the stand-in received, the private and presence channels subscribed then (the stand-in's "realtime-tally"), when
the last of them came, and the program's resident memory and private dirty pages then.

With --cached-messages N the program starts from a cache that holds N older messages, as a user's
does after months of use: the first sign-in runs until its lists are cached, the program is
stopped, seed_message_cache writes the messages into that home's cache through the program's own
cache code, and the program starts again, still signed in. What is printed is then that second
start's: the authorisations and requests since it, and its memory --seconds after it.

    cmake --build build/bench -j2 --target corvessa corvessa-stand seed_message_cache
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/signin_channels.py --chats 999
    xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/signin_channels.py --chats 999 --cached-messages 100000
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from program_environment import program_environment
from stand_service import control, running_stand, wait_for


def tally(port):
    # On a loaded machine the stand-in now and then answers a control request late.
    for _ in range(5):
        ok, message = control(port, "realtime-tally")
        if ok:
            break
        time.sleep(1)
    if not ok:
        sys.exit(f"the stand-in has no realtime-tally: {message}")
    figures = {key: int(value) for key, value in re.findall(r"([\w-]+)=(\d+)", message)}
    figures["busiest"] = message.partition("busiest: ")[2].rstrip(")")
    return figures


def memory_kib(pid):
    figures = {}
    for name, key in (("status", "VmRSS:"), ("smaps_rollup", "Private_Dirty:")):
        with open(f"/proc/{pid}/{name}") as lines:
            for line in lines:
                if line.startswith(key):
                    figures[key] = int(line.split()[1])
    return figures["VmRSS:"], figures["Private_Dirty:"]


def xdotool(*words):
    done = subprocess.run(["xdotool", *words], capture_output=True, text=True, timeout=10)
    return done.stdout.strip() if done.returncode == 0 else ""


def start_program(args, env):
    """Starts the program and waits for its window; (process, window id)."""
    program = subprocess.Popen([os.path.join(args.bin, "corvessa")], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = []
    wait_for("the program's window", lambda: window.extend(xdotool("search", "--onlyvisible", "--pid",
                                                                   str(program.pid)).split()) or window, 60)
    return program, window[0]


def stop(program):
    if program and program.poll() is None:
        program.terminate()
        program.wait(timeout=15)


def watch(port, program, seconds, started):
    """Watches the tally until `seconds` after `started`; (last tally, seconds to its last change)."""
    last = tally(port)
    changed = started
    while time.monotonic() - started < seconds:
        if program.poll() is not None:
            sys.exit(f"corvessa exited with {program.returncode}")
        time.sleep(0.5)
        now = tally(port)
        if (now.get("authorisations"), now.get("authorised-channels")) != (last.get("authorisations"), last.get("authorised-channels")):
            changed = time.monotonic()
        last = now
    return last, changed - started


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--chats", type=int, default=999, help="conversations seeded besides the demo ones")
    parser.add_argument("--bin", default=os.path.join("build", "bench", "bin"))
    parser.add_argument("--seconds", type=float, default=60.0, help="how long to watch after the sign-in")
    parser.add_argument("--cached-messages", type=int, default=0,
                        help="start again from a cache holding this many older messages (0: a fresh cache)")
    parser.add_argument("--first-seconds", type=float, default=30.0,
                        help="with --cached-messages: how long the first sign-in runs to cache its lists")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("needs an X display for the sign-in keys: run under xvfb-run -a")

    with tempfile.TemporaryDirectory(prefix="signin-channels-") as work, \
            running_stand(args.bin, work, "--seed-chats", str(args.chats)) as (port, env_file):
        program = None
        try:
            home = os.path.join(work, "home")
            env = program_environment(home, "xcb", runtime_dir=work)
            env["CORVESSA_ENV_FILE"] = env_file
            program, window = start_program(args, env)
            # From the sign-in screen's phone field, "Continue" then "Log in with QR code" by keyboard
            # (xdotool); the program then waits on a QR session, and approving it signs the program in.
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--delay", "80", "Tab", "Tab", "space")
            wait_for("the QR sign-in", lambda: control(port, "approve-qr", "1")[0], 60)
            started = time.monotonic()
            before = {}
            if args.cached_messages:
                watch(port, program, args.first_seconds, started)
                stop(program)
                seeded = subprocess.run([os.path.join(args.bin, "seed_message_cache"), "--messages", str(args.cached_messages)],
                                        env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
                if seeded.returncode != 0:
                    sys.exit(f"seed_message_cache failed: {seeded.stderr.strip()}")
                print(seeded.stdout.strip())
                before = tally(port)
                program, window = start_program(args, env)
                started = time.monotonic()
            last, last_change_s = watch(port, program, args.seconds, started)
            rss, dirty = memory_kib(program.pid)
        finally:
            stop(program)

    since = "the start with the cache filled" if args.cached_messages else "the sign-in"
    authorisations = last.get("authorisations", 0) - before.get("authorisations", 0)
    requests = last.get("requests", 0) - before.get("requests", 0)
    print(f"{args.chats} seeded conversations besides the demo ones; "
          f"{args.cached_messages} cached messages; load average {os.getloadavg()[0]:.1f}")
    print(f"channel authorisations asked since {since}: {authorisations}")
    print(f"private and presence channels subscribed: {last.get('authorised-channels', 0)} "
          f"(all channels {last.get('channels', 0)}, sockets {last.get('sockets', 0)})")
    print(f"the last authorisation or channel came {last_change_s:.1f} s after {since}; "
          f"requests to the stand-in in {args.seconds:.0f} s: {requests} (busiest since the stand-in started: {last.get('busiest')})")
    print(f"resident {rss / 1024:.1f} MiB, private dirty {dirty / 1024:.1f} MiB, {args.seconds:.0f} s after {since}")


if __name__ == "__main__":
    main()
