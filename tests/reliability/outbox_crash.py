#!/usr/bin/env python3
"""Kills a sending client with SIGKILL again and again and proves that the service got every
message once, in order.

Starts corvessa-stand (deduplication off, so a repeated post is stored again and counts), signs in
Ada, then runs outbox_crash_client over one database folder: each run hands out a few more
numbered texts to three chats while the stand-in fails, hangs and drops posts of random chats, and
is killed at a random point; the database file must pass PRAGMA integrity_check after every kill.
A last run, with the faults cleared, flushes what is left. Then, at the stand-in's record of posts
and its chats: nothing lost, nothing stored twice, no post repeating a client uuid the stand-in
had already answered with a stored message, and each chat's numbers in the order they were
written.

  outbox_crash.py --stand <corvessa-stand> --client <outbox_crash_client> [--kills 30] [--seed N]
"""

import argparse
import collections
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

PHONE = "0241234567"  # Ada, the stand-in's first demo user
TEXT_PREFIX = "crash-test "
FAULTS = ("fail", "hang", "drop")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Stand:
    def __init__(self, binary, folder):
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        self.log = open(os.path.join(folder, "stand.log"), "w")
        self.process = subprocess.Popen(
            [binary, "--port", str(self.port), "--data-dir", os.path.join(folder, "stand"), "--fresh", "--stop-with-parent"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while True:
            try:
                self.request("GET", "/stand/message-posts")
                return
            except (urllib.error.URLError, ConnectionError):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise SystemExit("corvessa-stand did not start (see %s)" % self.log.name)
                time.sleep(0.1)

    def request(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method)
        req.add_header("Accept", "application/json")
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(req, timeout=30) as answer:
            return json.loads(answer.read() or b"null")

    def control(self, command, *args):
        return self.request("POST", "/stand/control", {"command": command, "args": [str(a) for a in args]})

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


def sign_in(stand):
    answer = stand.request("POST", "/api/v1/auth/verify",
                           {"phone": PHONE, "code": "123456", "device_id": "outbox-crash-test", "device_type": "desktop"})
    return answer["token"], answer["user"]["id"]


def pick_chats(stand, token):
    """Conversation 11, another conversation of Ada's and group 31."""
    listing = stand.request("GET", "/api/v1/conversations", token=token)
    rows = listing["data"] if isinstance(listing, dict) else listing
    other = next(c["id"] for c in rows if c["id"] != 11)
    return [("conversation", 11), ("conversation", other), ("group", 31)]


def chat_messages(stand, token, kind, chat_id):
    """Every message of the chat at the stand-in, oldest first."""
    path = "/api/v1/%s/%d/messages" % ("groups" if kind == "group" else "conversations", chat_id)
    out, after = [], 0
    while True:
        page = stand.request("GET", "%s?after_id=%d&limit=100" % (path, after), token=token)["data"]
        if not page:
            return out
        page.sort(key=lambda m: m["id"])
        out.extend(page)
        after = page[-1]["id"]


def database_file(folder):
    names = [n for n in os.listdir(folder) if n.endswith(".db") or n.endswith(".sqlite")]
    return os.path.join(folder, names[0]) if names else None


def has_table(db, name):
    """A client killed while it made its store leaves a file without the tables; it makes them
    at its next start."""
    return db.execute("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (name,)).fetchone() is not None


def integrity(folder):
    path = database_file(folder)
    if path is None:
        return "ok"  # killed before the file was made
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        return "\n".join(row[0] for row in db.execute("PRAGMA integrity_check"))


def handed_numbers(folder, chats):
    """The highest number each chat's texts reached in the client's store."""
    path = database_file(folder)
    if path is None:
        return {chat: 0 for chat in chats}
    highest = {chat: 0 for chat in chats}
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        if not has_table(db, "messages"):
            return highest
        for kind, chat_id in chats:
            column = "group_id" if kind == "group" else "conversation_id"
            bodies = db.execute("SELECT body FROM messages WHERE %s = ? AND body LIKE ?" % column, (chat_id, TEXT_PREFIX + "%"))
            highest[(kind, chat_id)] = max([int(b[len(TEXT_PREFIX):]) for (b,) in bodies] or [0])
    return highest


def waiting_sends(folder):
    """How many messages the client's store still has on their way."""
    path = database_file(folder)
    if path is None:
        return 0
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        if not has_table(db, "pending_sends"):
            return 0
        return db.execute("SELECT count(*) FROM pending_sends").fetchone()[0]


def ranges(numbers):
    """1, 2, 3, 7 as "1-3, 7"."""
    out = []
    for n in numbers:
        if out and out[-1][1] == n - 1:
            out[-1][1] = n
        else:
            out.append([n, n])
    return ", ".join(str(a) if a == b else "%d-%d" % (a, b) for a, b in out)


def arm_fault(stand, rng, chats, taken):
    """A fault on the next posts of a random chat; with `taken`, half of them meet it only after
    the stand-in stored the message."""
    kind, chat_id = rng.choice(chats)
    fault = rng.choice(FAULTS)
    after = ["taken"] if taken and rng.random() < 0.5 else []
    if fault == "fail":
        stand.control("fail-posts", kind, chat_id, rng.randint(1, 3), rng.choice((500, 502, 503)), *after)
    elif fault == "hang":
        stand.control("hang-posts", kind, chat_id, 1, *after)
    else:
        stand.control("drop-posts", kind, chat_id, rng.randint(1, 2), *after)
    return fault + (" taken" if after else "")


def check(stand, token, chats, expected):
    """Lost, duplicated and out-of-order messages at the stand-in; empty when all is well."""
    problems = []
    posts = stand.request("GET", "/stand/message-posts")["posts"]
    answered = set()
    for post in posts:
        uuid = post["client_uuid"]
        if uuid in answered:
            problems.append("duplicated: %s %s posted again after the stand-in stored and answered it (answer %s)"
                            % (post["chat"], post["chat_id"], post["answer"]) + " uuid " + uuid)
        if post["stored"]:
            answered.add(uuid)
    for kind, chat_id in chats:
        numbers = [int(m["body"][len(TEXT_PREFIX):]) for m in chat_messages(stand, token, kind, chat_id)
                   if m.get("body", "").startswith(TEXT_PREFIX)]
        name = "%s %d" % (kind, chat_id)
        seen, firsts = set(), []
        for n in numbers:
            if n in seen:
                problems.append("duplicated: %s stored text %d twice" % (name, n))
            else:
                firsts.append(n)
            seen.add(n)
        lost = sorted(set(range(1, expected[(kind, chat_id)] + 1)) - seen)
        if lost:
            problems.append("lost: %s never got %s" % (name, ranges(lost)))
        if firsts != sorted(firsts):
            problems.append("order: %s stored %s" % (name, firsts))
    return problems, len(posts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stand", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--kills", type=int, default=30)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--step", type=int, default=16, help="new texts per chat each run may hand out")
    parser.add_argument("--longest-run", type=float, default=1.5, help="latest kill point in seconds after a start")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--taken", action="store_true",
                        help="faults also after the stand-in stored the post (a retry in the same run then repeats a stored post: "
                             "only a deduplicating service keeps one copy)")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    print("outbox crash test: %d kills, seed %d" % (args.kills, seed), flush=True)

    work = tempfile.mkdtemp(prefix="outbox-crash-")
    client_dir = os.path.join(work, "client")
    os.makedirs(client_dir)
    stand = Stand(args.stand, work)
    failed = True
    client = None
    # A terminated driver (ctest's time-out, Ctrl+C) still stops the stand-in and the client.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        stand.control("dedupe-posts", "off")
        token, user = sign_in(stand)
        chats = pick_chats(stand, token)
        command = [args.client, "--api", stand.base + "/api/v1", "--token", token, "--phone", PHONE, "--user", str(user),
                   "--dir", client_dir, "--chats", ",".join("%s:%d" % c for c in chats)]
        client_log = open(os.path.join(work, "client.log"), "w")
        faults, bad_files, early_exits, crashes = collections.Counter(), [], 0, []
        started = time.monotonic()
        kill = 0
        while kill < args.kills:
            # New texts only while the backlog is short: a run killed early flushes little, and
            # a backlog that only grew would leave the last run more than it can send in time.
            handed = max(handed_numbers(client_dir, chats).values())
            count = handed + (args.step if waiting_sends(client_dir) < 4 * args.step * len(chats) else 0)
            faults[arm_fault(stand, rng, chats, args.taken)] += 1
            client = subprocess.Popen(command + ["--count", str(count)], stdout=client_log, stderr=subprocess.STDOUT)
            # The kill point, with a second fault armed on the way to it.
            at = rng.uniform(0.0, args.longest_run)
            midway = at * rng.random()
            time.sleep(midway)
            faults[arm_fault(stand, rng, chats, args.taken)] += 1
            time.sleep(at - midway)
            # A run that sent all it had before its kill point ends by itself and is no kill.
            if client.poll() is None:
                client.send_signal(signal.SIGKILL)
                kill += 1
            else:
                early_exits += 1
                if client.returncode != 0:
                    crashes.append("a run exited by itself with %d (see %s)" % (client.returncode, client_log.name))
                    break
            client.wait()
            verdict = integrity(client_dir)
            if verdict != "ok":
                bad_files.append("after kill %d: %s" % (kill, verdict))
        stand.control("clear-post-faults")
        expected = handed_numbers(client_dir, chats)
        client = subprocess.Popen(command + ["--count", str(max(expected.values())), "--deadline-s", "90"],
                                  stdout=client_log, stderr=subprocess.STDOUT)
        final = client.wait()
        client_log.close()
        verdict = integrity(client_dir)
        if verdict != "ok":
            bad_files.append("after the last run: %s" % verdict)
        expected = {chat: max(expected.values()) for chat in chats}
        problems, post_count = check(stand, token, chats, expected)
        if final != 0:
            problems.append("the last run exited with %d (see %s)" % (final, client_log.name))
        problems += crashes + ["integrity: " + b for b in bad_files]
        print("%d kills (and %d runs that sent everything before their kill point) in %.0f s; %d texts per chat in %d chats; %d posts; faults armed: %s"
              % (args.kills, early_exits, time.monotonic() - started, max(expected.values()), len(chats), post_count,
                 ", ".join("%s %d" % kv for kv in sorted(faults.items()))))
        for p in problems:
            print("FAIL " + p)
        failed = bool(problems)
        if not failed:
            print("lost 0, duplicated 0, order kept, integrity ok after every kill")
    finally:
        if client is not None and client.poll() is None:
            client.kill()
            client.wait()
        stand.stop()
        if failed or args.keep:
            print("work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
