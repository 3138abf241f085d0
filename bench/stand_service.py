"""The stand-in service for the bench scripts: started on a free port with a store of its own, and
a configuration file that points the program at it."""
import contextlib
import json
import os
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def control(port, *words):
    """Runs a stand-in control command; (ok, message)."""
    body = json.dumps({"command": words[0], "args": list(words[1:])}).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/stand/control", data=body,
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            answer = json.load(reply)
    except urllib.error.HTTPError as refused:
        answer = json.load(refused)
    except OSError:
        return False, ""
    return bool(answer.get("ok")), answer.get("message", "")


def wait_for(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.2)
    sys.exit(f"gave up waiting for {what}")


@contextlib.contextmanager
def running_stand(bin_dir, work, *arguments):
    """Runs build/bench/bin/corvessa-stand with `arguments` on a free port, its store under `work`,
    until the block ends; yields (port, the path of a configuration file naming that port, for the
    program's CORVESSA_ENV_FILE)."""
    port = free_port()
    stand = subprocess.Popen([os.path.join(bin_dir, "corvessa-stand"), "--port", str(port), "--data-dir",
                              os.path.join(work, "stand"), "--fresh", "--stop-with-parent", *arguments],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for("the stand-in", lambda: control(port, "realtime-tally")[0], 30)
        env_file = os.path.join(work, "corvessa.env")
        with open(os.path.join(bin_dir, "assets", ".env")) as packaged, open(env_file, "w") as pointed:
            pointed.write(packaged.read().replace("8787", str(port)))
        yield port, env_file
    finally:
        stand.terminate()
        stand.wait(timeout=15)
