#!/usr/bin/env bash
# The main job's DirectShow half: builds quarv.ax, registers it with Wine's
# regsvr32 in a prefix of the project's own (out/wineprefix), and plays an
# interlaced YV12 AVI made on the spot through a real DirectShow graph:
#   File Source (Async.) -> Wine's AVI splitter -> quarv -> a file writer
# (quarv-play, our small host program), writing a Y4M 4:2:2 file.
#
# QUARV_METHOD: a method of quarv-convert --list-methods (default 14), or
# auto. The filter converts every frame with one method and has no auto:
# with auto it takes the method QUARV_AUTO_PICKED names ("10 i_6samples",
# what quarv-convert's auto picked for scripts/run.sh's clip of the same
# material), else the filter's stored method (HKCU\Software\Vomb\quarv,
# quarv_func; quarv-play --page changes it).
set -euo pipefail
cd "$(dirname "$0")/.."

method=${QUARV_METHOD:-14}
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

# The method stored in the prefix's registry (quarv_func), as a number;
# empty when none is.
stored_method() {
    local value
    value=$(scripts/wine-run --prefix "$prefix" reg query 'HKCU\Software\Vomb\quarv' \
        /v quarv_func 2>/dev/null | tr -d '\r' | awk '/quarv_func/ { print $3 }' || true)
    [ -z "$value" ] || echo $((value))
}
# "0 (p_1sample)": a method with its name from quarv-convert's list.
method_text() {
    local name
    name=$(build/native/cli/quarv-convert --list-methods 2>/dev/null |
        awk -v m="$1" '$1 == m { print $2 }' || true)
    echo "$1${name:+ ($name)}"
}

# The filter has no auto: say which method it takes instead, and why.
method_option=(--method "$method")
if [ "$method" = auto ]; then
    if [ -n "${QUARV_AUTO_PICKED:-}" ]; then
        method=${QUARV_AUTO_PICKED%% *}
        method_option=(--method "$method")
        echo "DirectShow: the filter has no auto; it converts with method $method" \
            "(${QUARV_AUTO_PICKED#* }), the one quarv-convert's auto picked for the same clip"
    else
        method_option=()
        stored=$(stored_method)
        if [ -n "$stored" ]; then
            method=$stored
            echo "DirectShow: the filter has no auto; it converts with its stored method" \
                "$(method_text "$method"), the registry's quarv_func (quarv-play --page changes it)"
        else
            method=""
            echo "DirectShow: the filter has no auto; it converts with its stored method, none" \
                "stored yet: its default (quarv-play --page changes it)"
        fi
    fi
fi

start=$(date +%s%N)
scripts/wine-run --prefix "$prefix" build/win64/bin/quarv-play.exe "${method_option[@]}" \
    "$(winpath "$clip")" "$(winpath "$result")"
end=$(date +%s%N)
# The filter saved its settings as it was released: a default it took is
# stored now.
if [ -z "$method" ]; then
    method=$(stored_method)
    echo "DirectShow: its default was method $(method_text "$method")"
fi
frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of csv=p=0 "$result")

awk -v f="$frames" -v ns="$((end - start))" -v m="$method" 'BEGIN {
    printf "DirectShow: %d frames of 720x480 through File Source -> AVI splitter -> quarv (method %s) -> file in %.2f s, Wine start included\n", f, m, ns / 1e9
}'
echo "  input:  $clip (YV12)"
echo "  result: $result (4:2:2) — play it with: mpv $result   or   ffplay $result"
