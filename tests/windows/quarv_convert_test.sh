#!/usr/bin/env bash
# quarv-convert.exe under Wine: a .yuy2 name giving raw YUY2 (the bytes ffmpeg
# reads back from the YUV4MPEG2 form), one summary line, and one file refused on both sides
# through Windows handles (standard input and output redirected to it, or a
# name and a redirection), with the file left as it was; NUL is no terminal.
#
#   quarv_convert_test.sh WINE_RUN PREFIX QUARV_CONVERT_EXE FFMPEG WORKDIR
set -euo pipefail
wine_run=$1 prefix=$2 convert=$3 ffmpeg=$4 work=$5

# quarv-convert marks its start: a start that Wine failed is made again.
run() { "$wine_run" --prefix "$prefix" --start-retries 3 "$@"; }
fail() { echo "$*"; exit 1; }

mkdir -p "$work"
cd "$work"
"$ffmpeg" -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 4 \
    -pix_fmt yuv420p -f yuv4mpegpipe clip.y4m
cp clip.y4m original.y4m

run "$convert" clip.y4m out.yuy2 </dev/null 2>summary.txt || fail "$(cat summary.txt)"
# ffmpeg's header names the 4:2:0 siting, which the output leaves out.
expected="quarv-convert: warning: XYSCSS=420JPEG left out of the output: it names the 4:2:0 chroma siting, untrue of the 4:2:2 output
quarv-convert: 4 frames, auto: 4 progressive with 3 (p_6samples); interlacing from the stream: Ip"
[ "$(tr -d '\r' <summary.txt)" = "$expected" ] || fail "unexpected summary: $(cat summary.txt)"
run "$convert" -q clip.y4m out.y4m </dev/null
"$ffmpeg" -v error -y -i out.y4m -f rawvideo -pix_fmt yuyv422 decoded.yuy2
cmp out.yuy2 decoded.yuy2 || fail "out.yuy2 is not the frames of out.y4m"

refused() {  # NAME EXPECTED-MESSAGE, the command run by the caller with 2>err.txt
    local status=$1 name=$2 message=$3
    [ "$status" -eq 2 ] || fail "$name: exit status $status, not 2"
    [ "$(tr -d '\r' <err.txt)" = "quarv-convert: $message" ] || fail "$name: $(cat err.txt)"
    cmp clip.y4m original.y4m || fail "$name: the input was changed"
}
status=0; run "$convert" - - <clip.y4m 1<>clip.y4m 2>err.txt || status=$?
refused $status readWrite "standard input and standard output are the same file"
status=0; run "$convert" - - <clip.y4m >>clip.y4m 2>err.txt || status=$?
refused $status append "standard input and standard output are the same file"
status=0; run "$convert" clip.y4m - >>clip.y4m </dev/null 2>err.txt || status=$?
refused $status pathAndAppend "INPUT and standard output are the same file"
status=0; run "$convert" - clip.y4m <clip.y4m 2>err.txt || status=$?
refused $status stdinAndPath "standard input and OUTPUT are the same file"

run "$convert" -q - - <clip.y4m >/dev/null 2>err.txt || fail "to NUL: $(cat err.txt)"
echo "quarv-convert.exe: raw YUY2 for a .yuy2 name, one file both ways refused, NUL taken"
