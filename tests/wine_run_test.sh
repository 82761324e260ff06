#!/usr/bin/env bash
# scripts/wine-run --start-retries against a stand-in for Wine that plays a
# given sequence of runs: a start that fails before the program (no start
# mark), a program that runs and ends with a status, a start that hangs. Only
# failed starts may run again, and each retry is logged beside the prefix.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: each call takes the next line of $work/plan.
mkdir -p "$work/bin" "$work/prefix"
printf '#arch=win64\n' >"$work/prefix/system.reg"
cat >"$work/bin/wine" <<'FAKE'
#!/usr/bin/env bash
plan=$FAKE_DIR/plan
read -r step status <"$plan"
sed -i 1d "$plan"
mark=${QUARV_START_MARK#Z:}
mark=${mark//\\//}
case $step in
    nostart) exit 1 ;;
    hang) exec sleep 30 ;;
    nomark) exit 0 ;;
    run) : >"$mark"; echo "ran: $*"; exit "$status" ;;
    stdin) : >"$mark"; cat; exit 0 ;;
esac
FAKE
# No wineserver to warm up.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0
# check NAME PLAN EXPECTED_STATUS EXPECTED_RETRIES EXPECTED_RUNS [ENV...]
check() {
    local name=$1 plan=$2 want_status=$3 want_retries=$4 want_runs=$5 status retries runs
    shift 5
    tr ' ' '\n' <<<"$plan" | sed 's/:/ /' >"$work/plan"
    rm -f "$work/prefix.start-retries"
    env "$@" FAKE_DIR="$work" PATH="$work/bin:$PATH" QUARV_WINE="$work/bin/wine" \
        "$root/scripts/wine-run" --prefix "$work/prefix" --start-retries 3 test.exe --flag \
        </dev/null >"$work/out" 2>"$work/err"
    status=$?
    retries=$(cat "$work/prefix.start-retries" 2>/dev/null | wc -l)
    runs=$(grep -c '^ran: test.exe --flag$' "$work/out")
    if [ "$status" != "$want_status" ] || [ "$retries" != "$want_retries" ] ||
        [ "$runs" != "$want_runs" ]; then
        echo "FAIL $name: status $status, $retries retries, $runs runs;" \
            "expected $want_status, $want_retries, $want_runs"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "a program that passes runs once" "run:0" 0 0 1
check "a program that fails is not run again" "run:1" 1 0 1
check "a program that crashes is not run again" "run:139" 139 0 1
check "failed starts run again until the program starts" "nostart nostart run:0" 0 2 1
check "the program's own failure after a failed start counts" "nostart run:1" 1 1 1
check "starts that keep failing end after three retries" \
    "nostart nostart nostart nostart run:0" 1 3 0
check "a start that hangs is stopped and run again" "hang run:0" 0 1 1 QUARV_START_TIMEOUT=1
check "status 0 without a start mark is an error, not a retry" "nomark run:0" 1 0 0

# Standard input reaches the program.
printf 'stdin\n' >"$work/plan"
got=$(echo "input line" | FAKE_DIR="$work" PATH="$work/bin:$PATH" QUARV_WINE="$work/bin/wine" \
    "$root/scripts/wine-run" --prefix "$work/prefix" --start-retries 3 test.exe 2>&1)
if [ "$got" = "input line" ]; then
    echo "ok   standard input reaches the program"
else
    echo "FAIL standard input reaches the program: got '$got'"
    failures=$((failures + 1))
fi

exit $((failures > 0))
