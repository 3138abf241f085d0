#!/usr/bin/env bash
# Runs a tree's tests once with ctest and fails on any failure. The only second chance is for a
# program named in tests/may_retry.txt (each with the reason it is there): it runs once more, and
# every test that needed that second run is listed at the end, so no retry goes unseen. A test
# that fails outside that list fails the run at once; a flaky test is mended, not retried.
# Usage: scripts/ctest_strict.sh <build dir> [ctest options…]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1; shift
allowed=$(sed 's/#.*//' tests/may_retry.txt | awk 'NF { print $1 }')
failed_log="$build_dir/Testing/Temporary/LastTestsFailed.log"
test_log="$build_dir/Testing/Temporary/LastTest.log"
rm -f "$failed_log"
# A failed program's output can run to thousands of lines, and a log shown in part loses the line
# that matters: the failures' own lines come again at the end.
summarise_failures() {
  echo "Failures of this run, as the programs reported them:"
  grep -E '^(FAIL!|XPASS|   Loc: |QFATAL)|AddressSanitizer|runtime error:' "$test_log" | head -40 || true
}
if ctest --test-dir "$build_dir" --output-on-failure "$@"; then
  exit 0
fi
summarise_failures
# LastTestsFailed.log holds "<number>:<name>" for each failure of the run.
mapfile -t failed < <(cut -d: -f2- "$failed_log" 2>/dev/null)
[ ${#failed[@]} -gt 0 ] || { echo "ctest failed before running tests" >&2; exit 1; }
outside=()
for name in "${failed[@]}"; do
  grep -qxF "$name" <<<"$allowed" || outside+=("$name")
done
if [ ${#outside[@]} -gt 0 ]; then
  echo "FAILED (not retried): ${outside[*]}" >&2
  exit 1
fi
echo "Retrying once, as tests/may_retry.txt allows: ${failed[*]}"
status=0
ctest --test-dir "$build_dir" --output-on-failure "$@" --rerun-failed || { status=$?; summarise_failures; }
echo "RETRIED: ${failed[*]} (each failed its first run$([ $status -eq 0 ] && echo ' and passed its second'))"
exit $status
