#!/usr/bin/env bash
# Long fuzz campaigns: scripts/fuzz.sh [target|"target …"|all] [seconds]   (defaults: all, 1800)
# Builds the libFuzzer targets of tests/fuzz with clang (scripts/fuzz-build.sh, in build/fuzz or
# FUZZ_BUILD_DIR), then runs each target for `seconds` or FUZZ_RUNS executions (default 10
# million), whichever comes first, on FUZZ_JOBS processes each (default 1), FUZZ_PARALLEL targets
# side by side (default half the cores). Each target's campaign corpus lives in
# build/fuzz/campaign/<target>/, seeded from tests/fuzz/corpus/<target>/ and kept between
# campaigns, so every run goes on from where the last one stopped. A finding (crash, leak, hang
# over 1 s, sanitizer report, broken property) is written to build/fuzz/findings/<target>/ and
# fails the script. FUZZ_MERGE=1 folds each campaign's new coverage, minimised, into
# tests/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=(realtime records text links store files)
target=${1:-all}
seconds=${2:-1800}
jobs=${FUZZ_JOBS:-1}
runs=${FUZZ_RUNS:-10000000}
# A unit slower than this is a hang; raise it on a machine busy with other work.
timeout=${FUZZ_TIMEOUT:-1}
BUILD_DIR=${FUZZ_BUILD_DIR:-build/fuzz}
[ "$target" = all ] && selected=("${TARGETS[@]}") || read -ra selected <<<"$target"
for t in "${selected[@]}"; do
  if [[ ! " ${TARGETS[*]} " == *" $t "* ]]; then
    echo "scripts/fuzz.sh: no target $t (one of: ${TARGETS[*]}, all)" >&2
    exit 2
  fi
done
command -v clang++ >/dev/null || { echo "scripts/fuzz.sh: needs clang (scripts/install-deps.sh installs it)" >&2; exit 2; }
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
FUZZ_BUILD_DIR=$BUILD_DIR scripts/fuzz-build.sh
# Long campaigns keep millions of allocation stacks otherwise and reach the memory limit; a
# report then names where memory was freed and used, not where it was allocated.
export ASAN_OPTIONS=detect_leaks=1:malloc_context_size=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target's campaign; prints its summary when it ends and fails on a finding.
campaign() {
  local t=$1 campaign=$BUILD_DIR/campaign/$1 findings=$BUILD_DIR/findings/$1 log=$BUILD_DIR/logs/$1.log status=0
  mkdir -p "$campaign" "$findings" "$(dirname "$log")"
  local dict=() parallel=()
  case $t in realtime) dict=(-dict=tests/fuzz/realtime.dict) ;; records|store|files) dict=(-dict=tests/fuzz/json.dict) ;; esac
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  "$BUILD_DIR/bin/fuzz_$t" "$campaign" "tests/fuzz/corpus/$t" "${dict[@]}" "${parallel[@]}" -max_total_time="$seconds" \
    -runs="$runs" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=1
  {
    echo "== $t ($log)"
    [ $status -eq 0 ] || echo "   FINDING: see $findings/"
    # The last progress line: executions (#), edges covered (cov), features (ft), corpus size.
    grep -E '^#[0-9]+' "$log" | tail -1 | sed 's/^/   /' || true
    grep -E 'stat::number_of_executed_units' "$log" | sed 's/^/   /' || true
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
      "$BUILD_DIR/bin/fuzz_$t" -merge=1 "tests/fuzz/corpus/$t" "$campaign" >>"$log" 2>&1
      echo "   merged into tests/fuzz/corpus/$t ($(ls "tests/fuzz/corpus/$t" | wc -l) entries)"
    fi
  }
  return $status
}

# The targets run side by side, FUZZ_PARALLEL of them at a time (default: half the cores).
parallel_targets=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
echo "fuzzing ${selected[*]} for $seconds s each, $parallel_targets at a time, $jobs process(es) each"
status=0 running=0
for t in "${selected[@]}"; do
  if [ $running -ge "$parallel_targets" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  campaign "$t" &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
