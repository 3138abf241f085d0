#!/usr/bin/env bash
# Static checks over src/ before each submission: clang-tidy with .clang-tidy and clazy's Qt checks
# (connections to lambdas without a context object, lambdas capturing locals by reference,
# data or iterators of temporaries). Exits non-zero on any finding.
# Usage: scripts/lint.sh [--record] [file.cpp…]   (default: every .cpp under src/)
# A file that passed is remembered by the hash of what the checks read (scripts/lint_keys.py) in
# LINT_CACHE (default ~/.cache/corvessa-lint), so a run after a small change reads only the files
# it reaches; LINT_CACHE= (empty) checks everything. The keys of the tree as last committed clean
# are kept in the repository too (scripts/lint_passed.txt), so a new machine, whose cache is
# empty, lints only what changed since: `--record` on a clean run of every file rewrites that list
# (commit it with the change).
set -euo pipefail
cd "$(dirname "$0")/.."
record=; [ "${1:-}" = --record ] && { record=1; shift; }
scripts/install-deps.sh clang-tidy clazy
BUILD_DIR=${BUILD_DIR:-build/lint}
CLAZY_CHECKS=connect-3arg-lambda,lambda-in-connect,lambda-unique-connection,connect-non-signal,\
incorrect-emit,returning-data-from-temporary,temporary-iterator,auto-unexpected-qstringbuilder,\
writing-to-temporary,mutable-container-key,wrong-qevent-cast

# Nothing is compiled: the checks read compile_commands.json, the generated headers and moc's
# output. Without precompiled headers, so clang never meets GCC's and each file must include
# what it uses.
# One entry per source, not per unity batch.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DCORVESSA_UNITY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCORVESSA_REAL_MEDIA=ON >/dev/null
# The sources generated at build time, then moc alone, without building what the autogen
# targets depend on.
ninja -C "$BUILD_DIR" generated/emoji_table_data.cpp generated/livekit/livekit_signal.pb.h >/dev/null
for info in "$BUILD_DIR"/src/CMakeFiles/*_autogen.dir/AutogenInfo.json; do
  cmake -E cmake_autogen "$info" Debug
done
# GCC's coroutine switch is unknown to clang, which has coroutines on in C++20 anyway.
sed -i 's/ -fcoroutines / /g' "$BUILD_DIR/compile_commands.json"
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(find src -name '*.cpp' | sort); fi

LINT_CACHE=${LINT_CACHE-$HOME/.cache/corvessa-lint}
export LINT_JOBS=${LINT_JOBS:-3}
export LINT_SALT=$(cat .clang-tidy scripts/lint.sh scripts/lint_keys.py; echo "$CLAZY_CHECKS";
  clang-tidy --version; clazy-standalone --version)
log=$(mktemp -d); trap 'rm -rf "$log"' EXIT
PASSED_KEYS=scripts/lint_passed.txt
if [ -n "$LINT_CACHE" ]; then
  mkdir -p "$LINT_CACHE"
  [ ! -f "$PASSED_KEYS" ] || (cd "$LINT_CACHE" && xargs -r touch) <"$PASSED_KEYS"
  scripts/lint_keys.py "$BUILD_DIR" "${files[@]}" >"$log/keys"
else
  printf '%s none\n' "${files[@]}" >"$log/keys"
fi
lint_one() {
  local file=$1 key=$2 out=$3/$(echo "$1" | tr / _)
  [ "$key" != none ] && [ -e "$LINT_CACHE/$key" ] && return 0
  local failed=0
  clang-tidy -p "$BUILD_DIR" --quiet --extra-arg=-Wno-unknown-warning-option "$file" >"$out.tidy" 2>&1 \
    || failed=1
  clazy-standalone -p "$BUILD_DIR" --checks="$CLAZY_CHECKS" --header-filter='/src/' \
    --extra-arg=-Wno-unknown-warning-option "$file" >"$out.clazy" 2>&1
  grep -q 'warning:\|error:' "$out.clazy" && failed=1
  if [ $failed = 1 ]; then echo "$file" >>"$3/failed"
  elif [ "$key" != none ]; then touch "$LINT_CACHE/$key"; fi
}
export -f lint_one; export BUILD_DIR CLAZY_CHECKS LINT_CACHE
sed "s|\$| $log|" "$log/keys" | xargs -P "$LINT_JOBS" -L1 bash -c 'lint_one "$@"' _
if [ -s "$log/failed" ]; then
  cat "$log"/*.tidy "$log"/*.clazy | grep -v '^[0-9]* warnings\? generated\|^Suppressed\|^Use -header-filter\|^$' || true
  echo "lint: findings in $(sort -u "$log/failed" | wc -l) file(s)" >&2
  exit 1
fi
echo "lint: ${#files[@]} files clean"
if [ -n "$record" ]; then
  [ $# -eq 0 ] && [ -n "$LINT_CACHE" ] || { echo "lint: --record needs a run of every file with LINT_CACHE set" >&2; exit 1; }
  cut -d' ' -f2 "$log/keys" | sort -u >"$PASSED_KEYS"
  echo "lint: $(wc -l <"$PASSED_KEYS") keys recorded in $PASSED_KEYS"
fi
