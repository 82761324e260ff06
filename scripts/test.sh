#!/usr/bin/env bash
# Sets up and runs every test: the native tests (with the check that the C++
# sources follow .clang-format), the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded ones (label tsan) under
# ThreadSanitizer, and the Windows tests under Wine. Prints one closing line
# that sums all tiers.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0

# run_tier NAME PRESET: configure, build and test one preset, adding up its counts.
run_tier() {
    local name=$1 preset=$2 log
    log=$(mktemp)
    echo "== $name"
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
        echo "$name: build failed"
        failed=$((failed + 1))
        status=1
        return
    fi
    ctest --preset "$preset" 2>&1 | tee "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    count_ctest "$log"
    rm -f "$log"
}

# count_ctest LOG: adds CTest's "N tests failed out of M" to the totals.
count_ctest() {
    local line total bad
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
    if [ -z "$line" ]; then
        failed=$((failed + 1))
        status=1
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
}

run_tier "native tests" native
run_tier "native tests under ASan + UBSan" asan
run_tier "threaded tests under TSan" tsan
# shellcheck source=scripts/test-windows.sh
source scripts/test-windows.sh

echo
echo "total: $passed passed, $failed failed"
exit $status
