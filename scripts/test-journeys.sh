#!/usr/bin/env bash
# Builds the optimised tree (build/bench, Release with the real media room): the program and the
# stand-in as users and the README's demo run them, the benchmarks (compiled, not run: see
# bench/README.md), and of the tests only the journeys a user takes (CORVESSA_TESTS=journeys). Then
# runs those journeys there: code that only breaks when optimised (a coroutine frame, an aliasing
# assumption, an uninitialised value) fails here, not in a user's hands.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/test_env.sh
BUILD_DIR=${BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVESSA_REAL_MEDIA=ON -DCORVESSA_TESTS=journeys
cmake --build "$BUILD_DIR" -j"$(nproc)"
scripts/ctest_strict.sh "$BUILD_DIR" -j"$(nproc)" --timeout 300
