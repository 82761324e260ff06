#!/usr/bin/env bash
# The main job's DirectShow half: builds quarv.ax, registers it with Wine's
# regsvr32 in a prefix of the project's own (out/wineprefix), and plays an
# interlaced YV12 AVI made on the spot through a real DirectShow graph:
#   File Source (Async.) -> Wine's AVI splitter -> quarv -> a file writer
# (quarv-play, our small host program), writing a Y4M 4:2:2 file.
#
# QUARV_METHOD: a method of quarv-convert --list-methods (default 14), or
# auto: the filter's own auto, which picks each frame's method from the
# interlacing the media type and the samples state (an AVI's plain video
# header states none, so its frames are of the unknown kind). Unset by
# scripts/run.sh's caller and run alone: the filter's stored settings
# (HKCU\Software\Vomb\quarv; quarv-play --page changes them).
set -euo pipefail
cd "$(dirname "$0")/.."

method=${QUARV_METHOD:-}
echo "building quarv.ax and quarv-play (mingw-w64, x86-64) ..."
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target quarv_module quarv-play >/dev/null

mkdir -p out
out=$(realpath out)
prefix=$out/wineprefix
clip=$out/sample-yv12.avi
result=$out/sample-directshow-422.y4m
winpath() { echo "Z:${1//\//\\}"; }

# Five seconds of 720x480 interlaced motion as a true YV12 AVI: ffmpeg's
# rawvideo writer stores Y, U, V even under the YV12 tag, so swap the chroma
# planes first (Y, V, U on disk, as YV12 is laid out).
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x480:rate=60000/1001" -t 5 \
    -vf "format=yuv420p,tinterlace=mode=interleave_top,shuffleplanes=0:2:1" \
    -pix_fmt yuv420p -c:v rawvideo -vtag YV12 "$clip"

stop_wine() { WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

if [ -f "$prefix/system.reg" ]; then
    echo "registering quarv.ax in $prefix ..."
else
    echo "registering quarv.ax in $prefix (creating the prefix first, about half a minute) ..."
fi
scripts/wine-run --prefix "$prefix" regsvr32 /s "$(winpath "$(realpath build/win64/bin/quarv.ax)")"

method_option=()
case $method in
    "") echo "DirectShow: the filter's stored settings (quarv-play --page changes them)" ;;
    auto)
        method_option=(--method auto)
        echo "DirectShow: the filter's own auto, from what the stream states of its" \
            "interlacing: the AVI's video header states none, so every frame is of the" \
            "unknown kind" ;;
    *) method_option=(--method "$method") ;;
esac

# quarv-play's last line names the method of the last frame:
# "quarv-play: 150 frames written to ... with 14 (i_2s_f_adapt), auto's choice".
log=$out/sample-directshow.log
start=$(date +%s%N)
scripts/wine-run --prefix "$prefix" build/win64/bin/quarv-play.exe "${method_option[@]}" \
    "$(winpath "$clip")" "$(winpath "$result")" 2>"$log" || { cat "$log" >&2; exit 1; }
end=$(date +%s%N)
cat "$log" >&2
used=$(sed -n 's/.* with \([0-9]* ([a-z0-9_]*)\).*/\1/p' "$log" | tail -n 1)
[ "$method" != auto ] || used="$used, auto's choice"
frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of csv=p=0 "$result")

awk -v f="$frames" -v ns="$((end - start))" -v m="$used" 'BEGIN {
    printf "DirectShow: %d frames of 720x480 through File Source -> AVI splitter -> quarv (method %s) -> file in %.2f s, Wine start included\n", f, m, ns / 1e9
}'
echo "  input:  $clip (YV12)"
echo "  result: $result (4:2:2) — play it with: mpv $result   or   ffplay $result"
