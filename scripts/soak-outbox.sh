#!/usr/bin/env bash
# The outbox crash test, long: scripts/soak-outbox.sh [kills] [seed]   (defaults: 1000, random)
# Builds outbox_crash_client and corvessa-stand in the test tree (build/test, or BUILD_DIR, as
# scripts/test.sh configures it), then runs tests/reliability/outbox_crash.py with that many
# SIGKILLs: the client sends numbered texts to three chats while the stand-in fails, hangs and
# drops posts at random, and the stand-in's record must show nothing lost, nothing stored twice
# and every chat in order, the database file intact after every kill. A failing run keeps its
# work folder (the stand-in's and the client's logs, the database file) and prints where; the
# seed it prints replays the same faults and kill points.
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-1000}
seed=${2:-}
BUILD_DIR=${BUILD_DIR:-build/test}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVESSA_SANITIZE=address,undefined -DCORVESSA_BUILD_BENCHES=OFF \
    -DCORVESSA_SHARED_LIBS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1
fi
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target outbox_crash_client corvessa-stand
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.qpa.*=false'
# The sanitizers' settings ctest gives every test (see cmake/CorvessaSanitize.cmake).
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$PWD/cmake/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/cmake/sanitizers/ubsan.supp
exec python3 tests/reliability/outbox_crash.py --stand "$BUILD_DIR/bin/corvessa-stand" --client "$BUILD_DIR/bin/outbox_crash_client" \
  --kills "$kills" ${seed:+--seed "$seed"}
