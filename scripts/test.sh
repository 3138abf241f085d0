#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# in build/test, and runs every test with ctest. The build carries line tables only (-g1): enough
# for the sanitizers' reports, a tenth quicker to compile than full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/test_env.sh
BUILD_DIR=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVESSA_SANITIZE=address,undefined -DCORVESSA_BUILD_BENCHES=OFF \
  -DCORVESSA_SHARED_LIBS=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCORVESSA_REAL_MEDIA=ON
cmake --build "$BUILD_DIR" -j"$(nproc)"
# Every test runs once; only the programs of tests/may_retry.txt get a second run, named at the end.
scripts/ctest_strict.sh "$BUILD_DIR" -j"$(nproc)" --timeout 300
# The fuzz targets of tests/fuzz build with clang in a tree of their own; each runs a fixed number
# of executions from its seeds as a test, so a reader that regresses fails here.
if command -v clang++ >/dev/null; then
  scripts/fuzz-build.sh
  scripts/ctest_strict.sh "${FUZZ_BUILD_DIR:-build/fuzz}" -j"$(nproc)" --timeout 300
fi
