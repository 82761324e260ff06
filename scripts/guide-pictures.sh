#!/usr/bin/env bash
# Makes the pictures of docs/guide.md: two test clips generated on the spot
# with ffmpeg's sources, each converted by every method with quarv-convert,
# one frame cropped, enlarged with nearest-neighbour scaling (so that every
# picture row, and so every chroma line, stays a block of whole pixels) and
# laid out with ImageMagick's montage. Results go to docs/images/guide/.
#
#   bash scripts/guide-pictures.sh [OUTPUT_DIR]
#
# Needs ffmpeg, ImageMagick and the URW font the labels are set in (bash
# scripts/setup.sh installs them) and builds quarv-convert in build/guide.
# QUARV_CONVERT=path uses a given one.
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/images/guide}
for tool in ffmpeg montage convert cmake; do
    command -v "$tool" >/dev/null || {
        echo "guide-pictures: $tool is missing; run: bash scripts/setup.sh" >&2
        exit 1
    }
done
# The labels' font: ImageMagick's Helvetica, the font files (with their
# metrics) of Debian's fonts-urw-base35, which ImageMagick lists only when
# they are installed.
font=Helvetica
convert -list font | grep -q "^  Font: $font\$" || {
    echo "guide-pictures: ImageMagick has no font $font (Debian's fonts-urw-base35);" \
        "run: bash scripts/setup.sh" >&2
    exit 1
}

if [ -n "${QUARV_CONVERT:-}" ]; then
    convert_tool=$QUARV_CONVERT
else
    cmake -S . -B build/guide -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build/guide --target quarv-convert >/dev/null
    convert_tool=build/guide/cli/quarv-convert
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

# Each picture shows one crop of one frame, ZOOM times enlarged.
zoom=4
crop_w=52
crop_h=40

# --- The interlaced clip -------------------------------------------------
# A camera's view at 50 pictures a second, woven into 25 interlaced frames
# (top field first). In 4:4:4 until the fields are woven, then subsampled to
# 4:2:0 field by field (scale's interl=1), as interlaced DVD and broadcast
# material is: each field keeps its own chroma lines.
# Inside the crop: a red box moving right 5 pixels a field (its right edge),
# a blue box moving down 3 rows a field (its bottom edge), a still white line
# one row high, and an orange box moving right 4 pixels a field whose luma is
# close to the background's (a faint edge for the detectors).
ix=120
iy=80
iframe=4 # the frame shown; the field-adaptive methods compare it with frame 3
interlaced_clip() { # $1: extra filters after the weave, $2: output
    ff -f lavfi -i "color=c=0xA8A8A8:s=320x240:r=50,format=yuv444p" \
        -f lavfi -i "color=c=red:s=60x44:r=50,format=yuv444p" \
        -f lavfi -i "color=c=blue:s=30x30:r=50,format=yuv444p" \
        -f lavfi -i "color=c=0xDC825A:s=16x20:r=50,format=yuv444p" \
        -filter_complex "[0][1]overlay=x='$((ix - 80))+5*n':y=$((iy + 14)):eval=frame[a];\
[a][2]overlay=x=$((ix + 30)):y='$((iy - 32))+3*n':eval=frame[b];\
[b][3]overlay=x='$((ix - 4))+4*n':y=$((iy + 28)):eval=frame,\
drawbox=x=$((ix + 2)):y=$((iy + 6)):w=24:h=1:t=fill:c=white,\
tinterlace=mode=interleave_top,setfield=tff,scale=interl=1,format=yuv420p$1" \
        -frames:v 8 -f yuv4mpegpipe "$2"
}
interlaced_clip "" "$work/interlaced.y4m"
# The same scene with a little temporal luma noise, as a camera's picture
# has: what the detectors' thresholds are there to tell from real change.
interlaced_clip ",noise=c0s=4:c0f=t" "$work/interlaced-noisy.y4m"

# --- The progressive clip ------------------------------------------------
# A still picture (two identical frames), subsampled to 4:2:0 as progressive
# material is. Inside the crop, from left to right: colour bands 3 to 8 rows
# high, so that their sharp horizontal edges fall at every position between
# the chroma lines; red lines 1, 2 and 3 rows high on green; a red disc's
# rim on blue. Left of it, for a closer look at fine colour detail, a sweep
# of colour stripes that get finer downward.
px=120
py=92
sx=40
sy=92
pframe=1
progressive_clip() {
    local bands="" y=$((py + 1)) i=0 h
    local colours=(red lime blue yellow magenta cyan white)
    for h in 3 4 5 6 7 8 6; do
        bands+="drawbox=x=$((px + 1)):y=$y:w=16:h=$h:t=fill:c=${colours[$i]},"
        y=$((y + h))
        i=$((i + 1))
    done
    bands+="drawbox=x=$((px + 19)):y=$((py + 1)):w=16:h=38:t=fill:c=0x00A000,"
    y=$((py + 3))
    for h in 1 1 2 2 3 3; do
        bands+="drawbox=x=$((px + 19)):y=$y:w=16:h=$h:t=fill:c=0xFF2020,"
        y=$((y + h + 3))
    done
    local inside="lt(hypot(X-$((px + 62)),Y-$((py + 40))),22)"
    local square="gt(X,$((px + 37)))*gt(Y,$((py + 1)))"
    # Left of the crop, the sweep: magenta and green stripes across the rows,
    # from 24 rows a period at the top to about 5 at the bottom.
    local d="(Y-$sy)"
    local sweep="between(X,$sx,$((sx + 39)))*between(Y,$sy,$((sy + 39)))"
    local wave="100*sin(2*PI*($d/24+0.15*$d*$d/80))"
    local geq="geq=r='if($sweep,128+$wave,if($inside,230,if($square,20,120)))'"
    geq+=":g='if($sweep,128-$wave,if($inside,30,if($square,40,120)))'"
    geq+=":b='if($sweep,128,if($inside,40,if($square,210,120)))'"
    ff -f lavfi -i "color=c=gray:s=320x240:r=25,format=rgb24,$geq,format=yuv444p,${bands%,},format=yuv420p" \
        -frames:v 2 -f yuv4mpegpipe "$work/progressive.y4m"
}
progressive_clip

# --- Pictures ------------------------------------------------------------
# tile CLIP FRAME X Y PNG [quarv-convert options]: the crop at (X, Y) of frame
# FRAME after the conversion, enlarged.
tile() {
    local clip=$1 frame=$2 x=$3 y=$4 png=$5
    shift 5
    "$convert_tool" "$@" "$clip" "$work/converted.y4m"
    ff -i "$work/converted.y4m" \
        -vf "select=eq(n\,$frame),crop=$crop_w:$crop_h:$x:$y,scale=iw*$zoom:ih*$zoom:flags=neighbor,format=rgb24" \
        -frames:v 1 "$png"
}

# PNGs without time stamps, so that a rerun changes no committed byte.
sheet() { # OUTPUT COLUMNS then pairs of LABEL PNG
    local output=$1 columns=$2
    shift 2
    local args=()
    while (($#)); do
        args+=(-label "$1" "$2")
        shift 2
    done
    montage "${args[@]}" -tile "${columns}x" -geometry +3+3 -font "$font" -pointsize 12 \
        -background white -define png:exclude-chunks=date,time +set date:create +set date:modify \
        "$output"
}

# The page's column and label of every method, from the converter itself.
mapfile -t methods < <("$convert_tool" --list-methods)

method_sheet() { # CLIP FRAME X Y OUTPUT
    local clip=$1 frame=$2 x=$3 y=$4 output=$5 line index column label
    local pairs=()
    for line in "${methods[@]}"; do
        read -r index _ column label <<<"$line"
        tile "$clip" "$frame" "$x" "$y" "$work/m$index.png" --method "$index"
        pairs+=("$index  $column $label" "$work/m$index.png")
    done
    sheet "$output" 4 "${pairs[@]}"
}

method_sheet "$work/interlaced.y4m" $iframe $ix $iy "$out/interlaced-methods.png"
method_sheet "$work/progressive.y4m" $pframe $px $py "$out/progressive-methods.png"

# What more taps do with fine colour detail: the sweep, more enlarged, by
# the 1-, 2-, 4- and 6-sample methods of both families.
zoom=6
crop_w=24
pairs=()
for index in 0 1 2 3 5 6 8 10; do
    read -r _ _ column label <<<"${methods[$index]}"
    tile "$work/progressive.y4m" $pframe $((sx + 8)) $sy "$work/s$index.png" --method "$index"
    pairs+=("$column $label" "$work/s$index.png")
done
sheet "$out/sweep-taps.png" 4 "${pairs[@]}"

# What the luma-guided methods do at colour edges: the bands, by the plain
# two-sample methods (top) and their luma-guided counterparts (below).
crop_w=22
pairs=()
for index in 1 6 7 4 12 13; do
    read -r _ _ column label <<<"${methods[$index]}"
    tile "$work/progressive.y4m" $pframe $((px - 2)) $py "$work/g$index.png" --method "$index"
    pairs+=("$column $label" "$work/g$index.png")
done
sheet "$out/luma-guided.png" 3 "${pairs[@]}"
zoom=4
crop_w=52

# Where the crops lie: each clip's frame at its own size, the crop framed.
ff -i "$work/interlaced.y4m" -vf "select=eq(n\,$iframe),drawbox=x=$((ix - 1)):y=$((iy - 1)):w=$((crop_w + 2)):h=$((crop_h + 2)):c=yellow:t=1,format=rgb24" \
    -frames:v 1 "$work/interlaced-frame.png"
ff -i "$work/progressive.y4m" -vf "select=eq(n\,$pframe),drawbox=x=$((px - 1)):y=$((py - 1)):w=$((crop_w + 2)):h=$((crop_h + 2)):c=yellow:t=1,\
drawbox=x=$((sx + 7)):y=$((sy - 1)):w=26:h=$((crop_h + 2)):c=yellow:t=1,format=rgb24" \
    -frames:v 1 "$work/progressive-frame.png"
sheet "$out/clips.png" 2 "interlaced clip, frame $iframe" "$work/interlaced-frame.png" \
    "progressive clip" "$work/progressive-frame.png"

# The field-adaptive detectors: every display mode, at the default
# thresholds and with both thresholds lowered and raised, on the noisy clip.
modes=("hide" "both" "frame diff" "field diff")
for method in 14 15; do
    pairs=()
    for thresholds in "32 32" "12 12" "96 96"; do
        read -r field frame <<<"$thresholds"
        for d in 0 1 2 3; do
            png="$work/d${method}-$field-$d.png"
            tile "$work/interlaced-noisy.y4m" $iframe $ix $iy "$png" --method $method \
                --display-mode $d --field-threshold "$field" --frame-threshold "$frame"
            pairs+=("${modes[$d]}   field $field, frame $frame" "$png")
        done
    done
    sheet "$out/detectors-method$method.png" 4 "${pairs[@]}"
done

for png in "$out"/*.png; do
    echo "guide-pictures: $png ($((($(stat -c %s "$png") + 1023) / 1024)) KB)"
done
