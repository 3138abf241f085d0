#!/bin/sh
# Runs "$@" on a private D-Bus session bus in a temporary HOME. With --keyring, an unlocked
# throw-away gnome-keyring (Secret Service) is started on that bus first. The bus starts nothing
# on demand (test-bus.conf has no service directories), so the machine's own portal or secrets
# service never answers in place of a test's fake.
set -eu
keyring=; [ "${1:-}" = --keyring ] && { keyring=1; shift; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -m 700 "$tmp/run"
# An empty --unlock password creates no usable "login" collection: use a non-empty one.
HOME="$tmp" XDG_RUNTIME_DIR="$tmp/run" KEYRING="$keyring" dbus-run-session --config-file="$(dirname "$0")/test-bus.conf" -- sh -c '
  if [ -n "$KEYRING" ]; then
    printf %s ci-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  fi
  "$@"' sh "$@"
