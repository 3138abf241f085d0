#!/usr/bin/env bash
# Runs the test programs whose paths depend on timing again in the sanitizer tree of
# scripts/test.sh, beside a busy loop on every core at the tests' own priority: a user's machine
# is busy too, and a test that holds only on an idle machine proves less than it seems. Run after
# scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/test}
source scripts/test_env.sh
TIMING_TESTS='^(tst_account_isolation|tst_chat_sender|tst_send_queue|tst_calls_state|tst_live_chat|tst_sending|tst_incoming_calls|tst_settings)$'
hogs=()
stop_hogs() { [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"; }
trap stop_hogs EXIT
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  hogs+=($!)
done
echo "Under load: $(nproc) busy loops beside the tests; load average $(cut -d' ' -f1-3 /proc/loadavg)"
scripts/ctest_strict.sh "$BUILD_DIR" -j"$(nproc)" --timeout 300 -R "$TIMING_TESTS"
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
