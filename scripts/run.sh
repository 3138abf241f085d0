#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in service and opens the program
# pointed at it. Stops the stand-in when the program exits, however it exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
BUILD_DIR=${BUILD_DIR:-build/run}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVESSA_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target corvessa corvessa-stand
export CORVESSA_STAND_PORT=${CORVESSA_STAND_PORT:-8787}
STAND_BIN="$(cd "$BUILD_DIR" && pwd)/bin/corvessa-stand"
# The stand-in reads no input here: it is driven through its control route instead, and ends
# with this script even when the script itself is killed.
ENV_FILE=
"$STAND_BIN" --stop-with-parent </dev/null & STAND=$!
trap 'kill $STAND 2>/dev/null || true; [ -z "$ENV_FILE" ] || rm -f "$ENV_FILE"' EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$CORVESSA_STAND_PORT") 2>/dev/null && break
  kill -0 $STAND 2>/dev/null || { echo "corvessa-stand did not start" >&2; exit 1; }
  sleep 0.1
done
PORT_ARG=; [ "$CORVESSA_STAND_PORT" = 8787 ] || PORT_ARG=" --port $CORVESSA_STAND_PORT"
echo "To approve a QR sign-in, run in another terminal:  $STAND_BIN$PORT_ARG --control approve-qr"
echo "Quit with Ctrl+Q or the tray's \"Quit Corvessa\" (without a tray icon, the close button quits)."
echo "The program's log follows here."
if [ "$CORVESSA_STAND_PORT" != 8787 ]; then
  # The packaged .env points at the default port; write one for another port.
  ENV_FILE=$(mktemp)
  sed "s/8787/$CORVESSA_STAND_PORT/g" assets/.env > "$ENV_FILE"
  export CORVESSA_ENV_FILE=$ENV_FILE
fi
"$BUILD_DIR/bin/corvessa" "$@"
