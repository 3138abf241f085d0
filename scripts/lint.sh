#!/usr/bin/env bash
# Static checks over src/ before each submission: clang-tidy with .clang-tidy and clazy's Qt checks
# (connections to lambdas without a context object, lambdas capturing locals by reference,
# data or iterators of temporaries). Exits non-zero on any finding.
# Usage: scripts/lint.sh [file.cpp…]   (default: every .cpp under src/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-tidy clazy
BUILD_DIR=${BUILD_DIR:-build/lint}
CLAZY_CHECKS=connect-3arg-lambda,lambda-in-connect,lambda-unique-connection,connect-non-signal,\
incorrect-emit,returning-data-from-temporary,temporary-iterator,auto-unexpected-qstringbuilder,\
writing-to-temporary,mutable-container-key,wrong-qevent-cast

# Nothing is compiled: the checks read compile_commands.json, the generated headers and moc's
# output. Without precompiled headers, so clang never meets GCC's and each file must include
# what it uses.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The sources generated at build time, then moc alone, without building what the autogen
# targets depend on.
ninja -C "$BUILD_DIR" generated/emoji_table_data.cpp >/dev/null
for info in "$BUILD_DIR"/src/CMakeFiles/*_autogen.dir/AutogenInfo.json; do
  cmake -E cmake_autogen "$info" Debug
done
# GCC's coroutine switch is unknown to clang, which has coroutines on in C++20 anyway.
sed -i 's/ -fcoroutines / /g' "$BUILD_DIR/compile_commands.json"
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(find src -name '*.cpp' | sort); fi

log=$(mktemp -d); trap 'rm -rf "$log"' EXIT
lint_one() {
  local file=$1 out=$2/$(echo "$1" | tr / _)
  clang-tidy -p "$BUILD_DIR" --quiet --extra-arg=-Wno-unknown-warning-option "$file" >"$out.tidy" 2>&1 \
    || echo "$file" >>"$2/failed"
  clazy-standalone -p "$BUILD_DIR" --checks="$CLAZY_CHECKS" --header-filter='/src/' \
    --extra-arg=-Wno-unknown-warning-option "$file" >"$out.clazy" 2>&1
  grep -q 'warning:\|error:' "$out.clazy" && echo "$file" >>"$2/failed" || true
}
export -f lint_one; export BUILD_DIR CLAZY_CHECKS
printf '%s\n' "${files[@]}" | xargs -P "${LINT_JOBS:-3}" -I{} bash -c 'lint_one "$1" "$2"' _ {} "$log"
if [ -s "$log/failed" ]; then
  cat "$log"/*.tidy "$log"/*.clazy | grep -v '^[0-9]* warnings\? generated\|^Suppressed\|^Use -header-filter\|^$' || true
  echo "lint: findings in $(sort -u "$log/failed" | wc -l) file(s)" >&2
  exit 1
fi
echo "lint: ${#files[@]} files clean"
