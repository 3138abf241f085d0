#!/usr/bin/env bash
# Configures and builds the libFuzzer targets of tests/fuzz with clang in their own tree
# ($FUZZ_BUILD_DIR, default build/fuzz): only the readers they drive are compiled, under
# AddressSanitizer and UndefinedBehaviorSanitizer. scripts/test.sh and scripts/fuzz.sh use it.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVESSA_FUZZ=ON -DCORVESSA_UNITY=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j"$(nproc)"
