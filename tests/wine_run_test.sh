#!/usr/bin/env bash
# scripts/wine-run --start-retries against a stand-in for Wine that plays a
# given sequence of runs: a start that fails before the program (no start
# mark), a program that runs and ends with a status, a start that hangs, a
# Wine that crashes after main has returned. Only failed starts may run
# again; each retry and each crash after main is logged beside the prefix.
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
read -r step status wine_status <"$plan"
sed -i 1d "$plan"
unix() { local p=${1#Z:}; echo "${p//\\//}"; }
mark=$(unix "$QUARV_START_MARK")
end_mark=$(unix "$QUARV_END_MARK")
case $step in
    nostart) exit 1 ;;
    hang) exec sleep 30 ;;
    nomark) exit 0 ;;
    # main returns STATUS; Wine ends with WINE_STATUS (default: the same).
    run) : >"$mark"; echo "ran: $*"; echo "$status" >"$end_mark"; exit "${wine_status:-$status}" ;;
    # The program dies before main returns.
    die) : >"$mark"; echo "ran: $*"; exit "$status" ;;
    stdin) : >"$mark"; cat; exit 0 ;;
esac
FAKE
# No wineserver to warm up.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"

failures=0
# check NAME PLAN EXPECTED_STATUS EXPECTED_RETRIES EXPECTED_RUNS EXPECTED_CRASHES [ENV...]
check() {
    local name=$1 plan=$2 want_status=$3 want_retries=$4 want_runs=$5 want_crashes=$6
    local status retries runs crashes
    shift 6
    tr ' ' '\n' <<<"$plan" | tr ':' ' ' >"$work/plan"
    rm -f "$work/prefix.start-retries" "$work/prefix.exit-crashes"
    env "$@" FAKE_DIR="$work" PATH="$work/bin:$PATH" QUARV_WINE="$work/bin/wine" \
        "$root/scripts/wine-run" --prefix "$work/prefix" --start-retries 3 test.exe --flag \
        </dev/null >"$work/out" 2>"$work/err"
    status=$?
    retries=$(cat "$work/prefix.start-retries" 2>/dev/null | wc -l)
    crashes=$(cat "$work/prefix.exit-crashes" 2>/dev/null | wc -l)
    runs=$(grep -c '^ran: test.exe --flag$' "$work/out")
    if [ "$status" != "$want_status" ] || [ "$retries" != "$want_retries" ] ||
        [ "$runs" != "$want_runs" ] || [ "$crashes" != "$want_crashes" ]; then
        echo "FAIL $name: status $status, $retries retries, $runs runs, $crashes crashes after main;" \
            "expected $want_status, $want_retries, $want_runs, $want_crashes"
        sed 's/^/  stderr: /' "$work/err"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "a program that passes runs once" "run:0" 0 0 1 0
check "a program that fails is not run again" "run:1" 1 0 1 0
check "a program that dies in main is not run again" "die:139" 139 0 1 0
check "failed starts run again until the program starts" "nostart nostart run:0" 0 2 1 0
check "the program's own failure after a failed start counts" "nostart run:1" 1 1 1 0
check "starts that keep failing end after three retries" \
    "nostart nostart nostart nostart run:0" 1 3 0 0
check "a start that hangs is stopped and run again" "hang run:0" 0 1 1 0 QUARV_START_TIMEOUT=1
check "status 0 without a start mark is an error, not a retry" "nomark run:0" 1 0 0 0
check "Wine's crash after main returned 0 counts main's 0" "run:0:139" 0 0 1 1
check "Wine's crash after main returned 1 counts main's 1" "run:1:127" 1 0 1 1
check "a Windows status after main (the program's own crash) counts" "run:0:5" 5 0 1 0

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
