# Windows tiers of scripts/test.sh (sourced by it: uses run_tier and adds to its
# counters). Builds the win64 and the win32 preset and runs each one's tests
# under Wine in its own prefix (build/<preset>/wineprefix, the 32-bit one made
# with WINEARCH=win32), with one virtual display for the windows of both and,
# per tier, one persistent wineserver for the whole run; all are stopped again
# whatever happens.

win_prefix=""
win_xvfb_pid=""

# win_server_stop: the wineserver of the tier that ran last, and its helpers.
win_server_stop() {
    if [ -n "$win_prefix" ] && [ -d "$win_prefix" ]; then
        WINEPREFIX=$win_prefix wineserver -k 2>/dev/null || true
        WINEPREFIX=$win_prefix wineserver -w 2>/dev/null || true
    fi
    win_prefix=""
}

win_stop() {
    win_server_stop
    if [ -n "$win_xvfb_pid" ]; then
        kill "$win_xvfb_pid" 2>/dev/null || true
        wait "$win_xvfb_pid" 2>/dev/null || true
        win_xvfb_pid=""
    fi
}

# win_display: a free display for Xvfb (it picks the number itself), shared by
# both tiers.
win_display() {
    local dir
    dir=$(mktemp -d) || return 1
    mkfifo "$dir/display" || return 1
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$dir/display" >/dev/null 2>&1 &
    win_xvfb_pid=$!
    DISPLAY=:$(timeout 20 head -n 1 "$dir/display") || return 1
    export DISPLAY
    rm -rf "$dir"
}

# win_server_start PRESET ARCH: the preset's prefix created or warmed up with
# its helpers' output detached, and a wineserver that stays until
# win_server_stop; without one, each test waits seconds for the server that
# inherited its output pipe.
win_server_start() {
    win_prefix=$PWD/build/$1/wineprefix
    local arch=$2
    mkdir -p "$(dirname "$win_prefix")"
    # Its messages go to a file (a pipe would wait for Wine's helpers): shown
    # when Wine cannot start, say without Debian's wine32:i386 for win32.
    if ! scripts/wine-run --prefix "$win_prefix" --arch "$arch" cmd /c exit </dev/null \
        >/dev/null 2>"$win_prefix.start.log"; then
        grep '^wine-run:' "$win_prefix.start.log" >&2
        return 1
    fi
    WINEPREFIX=$win_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$win_prefix wineserver -w 2>/dev/null || true
    WINEPREFIX=$win_prefix wineserver -p </dev/null >/dev/null 2>&1 || return 1
    scripts/wine-run --prefix "$win_prefix" --arch "$arch" cmd /c exit </dev/null >/dev/null 2>&1
}

# win_wine_faults NAME: how many test programs' starts Wine failed and
# wine-run made again in this tier, and after how many finished programs Wine
# crashed (main's status counted); and which.
win_wine_faults() {
    local retries=$win_prefix.start-retries crashes=$win_prefix.exit-crashes r=0 c=0
    [ -f "$retries" ] && r=$(wc -l <"$retries")
    [ -f "$crashes" ] && c=$(wc -l <"$crashes")
    echo "$1: $r Wine starts retried (Wine failed before the test program ran)," \
        "$c Wine crashes after main returned (main's status counted)"
    [ "$r" -eq 0 ] || sed 's/^/  retried: /' "$retries"
    [ "$c" -eq 0 ] || sed 's/^/  crashed after main: /' "$crashes"
}

# win_tier NAME PRESET ARCH. Two runs of one tier in one tree would share its
# build directory, prefix and wineserver, and stop each other's: the second
# waits for the first. Only this shell holds the lock (the commands run with
# its descriptor closed), so a Wine process that outlives the run cannot.
# Every test counts on its first run. Only a start that Wine failed before
# the test program ran is made again (scripts/wine-run --start-retries, which
# logs each to PREFIX.start-retries; a Wine crash after main returned, logged
# to PREFIX.exit-crashes, counts main's status); the tier's summary says how
# many of each.
win_tier() {
    local lock
    mkdir -p build
    exec {lock}>"build/$2.tier.lock"
    if ! flock -n "$lock"; then
        echo "$1: waiting for another run of the $2 tier in this tree"
        flock "$lock"
    fi
    if win_server_start "$2" "$3" {lock}>&-; then
        rm -f "$win_prefix.start-retries" "$win_prefix.exit-crashes"
        run_tier "$1" "$2" {lock}>&-
        win_wine_faults "$1"
    else
        echo "$1: could not start Wine ($3) in $win_prefix"
        failed=$((failed + 1))
        status=1
    fi
    win_server_stop {lock}>&-
    exec {lock}>&-
}

trap 'win_stop' EXIT
trap 'win_stop; exit 130' INT TERM
if win_display; then
    win_tier "Windows tests under Wine" win64 win64
    win_tier "32-bit Windows tests under 32-bit Wine" win32 win32
else
    echo "Windows tests under Wine: could not start Xvfb"
    failed=$((failed + 1))
    status=1
fi
win_stop
trap - EXIT INT TERM
