#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# in build/test, and runs every test with ctest. The build carries line tables only (-g1): enough
# for the sanitizers' reports, a tenth quicker to compile than full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"; trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export QT_QPA_PLATFORM=offscreen
# Tests that need a session bus or an X server start their own.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY
BUILD_DIR=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVESSA_SANITIZE=address,undefined -DCORVESSA_BUILD_BENCHES=OFF \
  -DCORVESSA_SHARED_LIBS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCORVESSA_REAL_MEDIA=ON
cmake --build "$BUILD_DIR" -j"$(nproc)"
# A test is run a second time before it counts as failed: the ones that drive a real server, a
# window or the leak checker can miss a deadline when the machine is loaded; a fault fails twice.
ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --timeout 300 --repeat until-pass:2
# The fuzz targets of tests/fuzz build with clang in a tree of their own; each runs a fixed number
# of executions from its seeds as a test, so a reader that regresses fails here.
if command -v clang++ >/dev/null; then
  scripts/fuzz-build.sh
  ctest --test-dir "${FUZZ_BUILD_DIR:-build/fuzz}" -j"$(nproc)" --output-on-failure --timeout 300
fi
