#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in service and opens the program
# pointed at it. Stops the stand-in when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
BUILD_DIR=${BUILD_DIR:-build/run}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVESSA_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target corvessa corvessa-stand
PORT=${CORVESSA_STAND_PORT:-8787}
"$BUILD_DIR/bin/corvessa-stand" --port "$PORT" & STAND=$!
trap 'kill $STAND 2>/dev/null || true' EXIT
sleep 0.3
if [ "$PORT" != 8787 ]; then
  # The packaged .env points at the default port; write one for another port.
  export CORVESSA_ENV_FILE=$(mktemp)
  sed "s/8787/$PORT/g" assets/.env > "$CORVESSA_ENV_FILE"
fi
"$BUILD_DIR/bin/corvessa" "$@"
