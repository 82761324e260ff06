#!/usr/bin/env bash
# The main job: sets up, builds, and converts a sample clip made on the spot.
#  1. quarv-convert turns an interlaced 4:2:0 clip into 4:2:2 (YUV4MPEG2).
#  2. quarv.ax is registered in the project's own Wine prefix and the same
#     kind of clip plays through a real DirectShow graph
#     (see scripts/run-directshow.sh).
# Results go to out/. QUARV_METHOD picks the method of both halves: auto (the
# default) or a method of quarv-convert --list-methods. Each half's auto reads
# what its input states: the Y4M header says the clip is interlaced, the AVI
# of the DirectShow half says nothing of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

mkdir -p out
cmake --preset native >/dev/null
cmake --build --preset native --target quarv-convert >/dev/null

method=${QUARV_METHOD:-auto}
clip=out/sample-420.y4m
result=out/sample-422.y4m

# Ten seconds of 720x480 interlaced motion: ffmpeg's test pattern at double
# rate, woven into fields.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x480:rate=60000/1001,format=yuv420p" -t 10 \
    -vf "tinterlace=mode=interleave_top,setfield=tff" \
    -pix_fmt yuv420p -f yuv4mpegpipe "$clip"

# Its standard error, shown afterwards: the summary line says what auto picked.
log=out/sample-convert.log
start=$(date +%s%N)
status=0
build/native/cli/quarv-convert --method "$method" "$clip" "$result" 2>"$log" || status=$?
end=$(date +%s%N)
cat "$log" >&2
[ "$status" -eq 0 ] || exit "$status"
frames=$(ffprobe -v error -count_packets -select_streams v:0 \
    -show_entries stream=nb_read_packets -of csv=p=0 "$result")

said=$method
if [ "$method" = auto ]; then
    # "..., auto: 600 interlaced with 10 (i_6samples); ...": the first (here the
    # only) kind's method, for the filter.
    picked=$(sed -n 's/.*, auto: [0-9]* [a-z]* with \([0-9]*\) (\([a-z0-9_]*\)).*/\1 \2/p' "$log")
    said="auto (method $picked)"
fi
awk -v f="$frames" -v ns="$((end - start))" -v m="$said" 'BEGIN {
    s = ns / 1e9
    printf "quarv-convert: %d frames of 720x480 converted with %s in %.2f s (%.0f frames/s)\n", f, m, s, f / s
}'
echo "  input:  $clip (4:2:0)"
echo "  result: $result (4:2:2) — play it with: mpv $result   or   ffplay $result"

QUARV_METHOD=$method bash scripts/run-directshow.sh
