#!/usr/bin/env python3
"""Records real answers of the stand-in (tests/stand) as seeds of the fuzz corpora.

Starts corvessa-stand on a free port with a fresh world, signs in as the demo user, asks every
read endpoint the client reads (and starts, joins and ends a call for the call answers) and writes each answer where a target takes it: REST answers to
corpus/records/, messages to corpus/store/, attachments to corpus/files/ and the realtime frames
the stand-in pushes for those messages to corpus/realtime/. Seeds are named by what they hold, so
recording again replaces them instead of piling up copies.

    tests/fuzz/record_seeds.py [path/to/corvessa-stand]   (default build/test/bin/corvessa-stand)
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CORPUS = os.path.join(HERE, "corpus")

# Read endpoints, each with the seed name its answer is kept under.
ENDPOINTS = {
    "me": "/me",
    "conversations": "/conversations",
    "conversations_archived": "/conversations/archived",
    "conversation_11": "/conversations/11",
    "conversation_11_messages": "/conversations/11/messages",
    "conversation_11_media": "/conversations/11/media",
    "groups": "/groups",
    "group_31": "/groups/31",
    "group_31_messages": "/groups/31/messages",
    "contacts": "/contacts",
    "labels": "/labels",
    "world_feed_posts": "/world-feed/posts",
    "world_feed_interests": "/world-feed/interests",
    "notification_settings": "/notification-settings",
    "birthdays": "/birthdays/summary",
    "in_app_notices": "/in-app-notices",
    "quick_replies": "/quick-replies",
    "auto_replies": "/auto-replies",
    "bots": "/bots",
    "sync_changes": "/sync/changes",
    "search": "/search?q=a",
    "live_active": "/live/active",
    "app_version": "/app/version",
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def call(base, path, token=None, body=None):
    request = urllib.request.Request(base + path, data=None if body is None else json.dumps(body).encode(),
                                     method="GET" if body is None else "POST")
    request.add_header("Accept", "application/json")
    if body is not None:
        request.add_header("Content-Type", "application/json")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def messages_of(answer):
    value = json.loads(answer)
    while isinstance(value, dict) and "data" in value:
        value = value["data"]
    return [m for m in value if isinstance(m, dict)] if isinstance(value, list) else []


def record_calls(base, token):
    """The call requests' answers: a call started, its status, its join by code and the media
    room's token, then the same join once the call has ended (an error body)."""
    started = call(base, "/calls/start", token, body={"type": "video", "conversation_id": 11})
    write("records", "call_start.json", started)
    session = json.loads(started)["data"]
    code = session["join_code"]
    write("records", "call_status.json", call(base, "/calls/%d/status" % session["id"], token))
    write("records", "call_join.json", call(base, "/calls/join/" + code, token))
    write("records", "call_token.json", call(base, "/calls/livekit-token?room=call-%d" % session["id"], token))
    call(base, "/calls/%d/end" % session["id"], token, body={})
    try:
        call(base, "/calls/join/" + code, token)
    except urllib.error.HTTPError as e:
        write("records", "call_join_ended.json", e.read())


def main():
    stand = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/test/bin/corvessa-stand")
    port = free_port()
    with tempfile.TemporaryDirectory() as data_dir:
        process = subprocess.Popen([stand, "--port", str(port), "--fresh", "--data-dir", data_dir, "--stop-with-parent"],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        try:
            base = "http://127.0.0.1:%d/api/v1" % port
            for _ in range(100):
                try:
                    signed_in = json.loads(call(base, "/auth/verify", body={
                        "phone": "0241234567", "code": "123456", "device_id": "fuzz-seeds", "device_type": "desktop"}))
                    break
                except (urllib.error.URLError, ConnectionError):
                    time.sleep(0.1)
            else:
                sys.exit("record_seeds: the stand-in did not answer on port %d" % port)
            token = signed_in["token"]
            write("records", "auth_verify.json", json.dumps(signed_in).encode())
            for name, path in ENDPOINTS.items():
                try:
                    answer = call(base, path, token)
                except urllib.error.HTTPError as e:
                    print("record_seeds: %s answered %d, left out" % (path, e.code))
                    continue
                write("records", name + ".json", answer)
                if not name.endswith("_messages"):
                    continue
                group = name.startswith("group")
                for i, message in enumerate(messages_of(answer)[:6]):
                    text = json.dumps(message, separators=(",", ":")).encode()
                    # The store target's first byte picks the round trip (even) over raw rows.
                    write("store", "%s_%d.bin" % (name, i), b"\x00" + text)
                    for j, attachment in enumerate(message.get("attachments") or []):
                        # The files target reads 33 bytes of numbers before the attachment.
                        write("files", "%s_%d_%d.bin" % (name, i, j), bytes(33) + json.dumps(attachment).encode())
                    chat_key = "group_id" if group else "conversation_id"
                    payload = {"message": message, chat_key: message.get(chat_key)}
                    event = "UserInboxGroupMessage" if group else "UserInboxMessage"
                    frame = {"event": event, "data": json.dumps(payload), "channel": "private-user.1"}
                    write("realtime", "%s_%d.json" % (name, i), json.dumps(frame, separators=(",", ":")).encode())
            record_calls(base, token)
        finally:
            process.terminate()
            process.wait(timeout=10)


if __name__ == "__main__":
    main()
