#!/usr/bin/env bash
# quarv's output rendered by Wine's video renderer shows the right colours on
# screen: the real peer test's render graph, held while it plays a YV12 clip
# red on its left half and blue on its right, and the screen (the tier's
# Xvfb display) read with xwd: red where the left half is, blue where the
# right half is (U and V read or written in each other's place would swap
# them, to blue and red).
#
#   render_colours_test.sh WINE_RUN PREFIX REAL_PEER_TEST_EXE WORKDIR yuy2|uyvy
set -euo pipefail
wine_run=$1 prefix=$2 test_exe=$3 work=$4 subtype=$5
fail() { echo "render colours ($subtype): $*"; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display"
for tool in xwd convert; do command -v "$tool" >/dev/null || fail "$tool is missing"; done

rm -rf "$work"
mkdir -p "$work"
test_pid=""
trap 'touch "$work/done"; [ -z "$test_pid" ] || wait "$test_pid" || true' EXIT
# Wine's drive Z: is the root.
QUARV_RENDER_HOLD="Z:${work//\//\\}" "$wine_run" --prefix "$prefix" --start-retries 3 \
    "$test_exe" --gtest_filter="Subtypes/RenderedOutput.PlaysInWinesVideoRenderer/$subtype" \
    </dev/null >"$work/log" 2>&1 &
test_pid=$!
for _ in $(seq 300); do
    [ -f "$work/open" ] && break
    kill -0 "$test_pid" 2>/dev/null || break
    sleep 0.1
done
[ -f "$work/open" ] || fail "the video never showed: $(cat "$work/log")"
# The window is at (100, 100), 320 x 160 with its frame; its picture lies
# within (104, 123) - (408, 243) here. Points well inside each half:
pixels=$(xwd -root -display "$DISPLAY" |
    convert xwd:- -format '%[pixel:p{180,180}] %[pixel:p{330,180}]' info:)
touch "$work/done"
status=0
wait "$test_pid" || status=$?
test_pid=""
[ "$status" -eq 0 ] || fail "the graph test failed: $(cat "$work/log")"
rgb() { sed -E 's/^[a-z]+\(([0-9]+),([0-9]+),([0-9]+)\)$/\1 \2 \3/' <<<"$1"; }
read -r lr lg lb <<<"$(rgb "${pixels% *}")"
read -r rr rg rb <<<"$(rgb "${pixels#* }")"
((lr > 200 && lg < 60 && lb < 60)) || fail "left half is ${pixels% *}, not red"
((rb > 200 && rr < 60 && rg < 60)) || fail "right half is ${pixels#* }, not blue"
echo "render colours ($subtype): red ${pixels% *} on the left, blue ${pixels#* } on the right"
