#!/usr/bin/env bash
# Chroma fidelity of every method beside ffmpeg's scaler and GStreamer's
# videoconvert, measured against a true 4:2:2 picture. For each material the
# script makes source pictures in 4:2:2 with ffmpeg's synthetic sources,
# weaves them into frames (the reference), subsamples the frames to 4:2:0 as
# an encoder would for that material, upsamples the 4:2:0 clip again with all
# sixteen methods of quarv-convert, with ffmpeg (default scaler,
# scale=interl=1 and scale=interl=-1) and with GStreamer's videoconvert to
# YUY2 and to Y42B (what a GStreamer pipeline without quarvconvert does),
# and prints chroma PSNR (U and V, in dB) per method: over the whole picture,
# the moving parts and the still parts.
#
#   bash scripts/fidelity.sh [FRAMES]
#
# The materials:
#   interlaced   1920x1080, 25 frames a second, top field first: 50 pictures a
#                second, two successive ones woven into each frame; subsampled
#                field by field (scale=interl=1); flagged It
#   progressive  1280x720, 50 frames a second; subsampled as one picture
#                (the default scaler); flagged Ip
#   telecine     720x480, 24000/1001 pictures made into 30000/1001 frames by
#                3:2 pulldown (two of every five frames mix two pictures);
#                subsampled field by field, as a hard-telecined broadcast is;
#                flagged It
#   mixed        720x480, one stream flagged Im: interlaced frames tagged tii,
#                then progressive frames tagged 1pp, each part subsampled as
#                its kind is
# A chroma sample counts as moving where the two fields' source pictures
# differ, and, in a frame whose two fields show one picture, where that
# picture differs from the previous frame's (see scripts/fidelity.py). The
# first frame is left out of every figure: methods 14 and 15 start from an
# empty history there, which on real material is one frame in thousands.
# Methods 14 and 15 run with their defaults (thresholds 32, display mode
# hide). A copy of each clip flagged I? shows what ffmpeg's interl=-1, and
# quarv-convert's --method auto where it has one, make of a stream that does
# not say its kind.
#
# Needs ffmpeg, gst-launch-1.0 and Debian's python3-numpy (bash
# scripts/setup.sh installs them) and builds quarv-convert with the native preset. QUARV_CONVERT=path
# uses a given one.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-25}
python=/usr/bin/python3 # Debian's, which has python3-numpy
for tool in ffmpeg gst-launch-1.0 cmake "$python"; do
    command -v "$tool" >/dev/null || {
        echo "fidelity: $tool is missing; run: bash scripts/setup.sh" >&2
        exit 1
    }
done
"$python" -c 'import numpy' 2>/dev/null || {
    echo "fidelity: numpy is missing; run: bash scripts/setup.sh" >&2
    exit 1
}

# shellcheck source=scripts/convert-tool.sh
source scripts/convert-tool.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
helper() { "$python" scripts/fidelity.py "$@"; }

# The interlaced and the telecined scene, as pictures at rate $3 of size
# $1x$2, moving $4 pixels a picture: SMPTE bars with a still fractal (fine
# colour detail) in the lower left, a test pattern moving right across the
# bars, an animated fractal moving down, and a fractal strip scrolling
# vertically (fine colour detail in vertical motion).
moving_scene() { # $1 width, $2 height, $3 picture rate, $4 speed, $5 pictures, $6 output
    local w=$1 h=$2 r=$3 s=$4
    ff -f lavfi -i "smptehdbars=s=${w}x${h}:r=$r" \
        -f lavfi -i "mandelbrot=s=$((w / 2))x$((h / 2)):r=$r,trim=end_frame=1,loop=loop=-1:size=1" \
        -f lavfi -i "testsrc2=s=$((w / 3))x$((h / 3)):r=$r" \
        -f lavfi -i "mandelbrot=s=$((w / 4))x$((h / 3)):r=$r:start_scale=2" \
        -f lavfi -i "mandelbrot=s=$((w / 6))x$((h / 2)):r=$r:start_x=-0.75:start_y=0.1:start_scale=0.05,trim=end_frame=1,loop=loop=-1:size=1,scroll=v=$(awk -v s="$s" -v h="$h" 'BEGIN { printf "%.6f", s / (h / 2) }')" \
        -filter_complex "[0]format=yuv444p[bg];\
[bg][1]overlay=x=0:y=H/2[a];\
[a][2]overlay=x='-w/2+$s*n':y=H/12:eval=frame[b];\
[b][3]overlay=x=W*5/8:y='H/16+$s/2*n':eval=frame[c];\
[c][4]overlay=x=W*13/16:y=H/2,format=yuv422p" \
        -frames:v "$5" -f rawvideo "$6"
}

# The progressive scene: SMPTE bars; a strip of six columns: red lines 1, 2
# and 3 rows high on green, every 7, 9 and 11 rows, and blue and purple bands
# 3, 5 and 8 rows high on yellow, every 11, 13 and 17 rows (periods that put
# the lines' edges at every position between two chroma lines); a still
# fractal; and a test pattern panning right and down.
still_lines_scene() { # $1 width, $2 height, $3 rate, $4 speed, $5 pictures, $6 output
    local w=$1 h=$2 r=$3 s=$4 cw=$(($1 / 12)) ch=$(($2 / 3)) columns="" i=0 column
    for column in 0x2E8B57:red:7:1 0x2E8B57:red:9:2 0x2E8B57:red:11:3 \
        yellow:blue:11:3 yellow:0x3050D0:13:5 yellow:0x803070:17:8; do
        IFS=: read -r bg fg period thick <<<"$column"
        columns+="color=c=$bg:s=${cw}x$ch:r=$r,drawgrid=w=$((cw + 1)):h=$period:t=$thick:c=${fg}[l$i];"
        i=$((i + 1))
    done
    ff -f lavfi -i "smptehdbars=s=${w}x${h}:r=$r" \
        -f lavfi -i "${columns}[l0][l1][l2][l3][l4][l5]hstack=inputs=6" \
        -f lavfi -i "mandelbrot=s=$((w / 3))x$((h / 3)):r=$r,trim=end_frame=1,loop=loop=-1:size=1" \
        -f lavfi -i "testsrc2=s=$((w / 3))x$((h / 3)):r=$r" \
        -filter_complex "[0]format=yuv444p[bg];\
[bg][1]overlay=x=W/16:y=H/2[a];\
[a][2]overlay=x=W*5/8:y=H*5/8[b];\
[b][3]overlay=x='W/8+$s*n':y='H/16+$s/2*n':eval=frame,format=yuv422p" \
        -frames:v "$5" -f rawvideo "$6"
}

# Subsamples frames of a reference to a 4:2:0 clip: It field by field
# (scale=interl=1), Ip as whole pictures (the default scaler).
to420() { # $1 reference, $2 width, $3 height, $4 rate, $5 It or Ip, $6 first frame, $7 output, $8 frames (default all)
    local setfield=prog interl=0
    [ "$5" = It ] && setfield=tff interl=1
    ff -f rawvideo -pix_fmt yuv422p -s "$2x$3" -r "$4" -i "$1" \
        -vf "trim=start_frame=$6,setpts=PTS-STARTPTS,setfield=$setfield,scale=interl=$interl,format=yuv420p" \
        ${8:+-frames:v "$8"} -f yuv4mpegpipe "$7"
    local header
    header=$(head -n 1 "$7")
    [[ $header == *" $5 "* ]] || {
        echo "fidelity: ffmpeg did not flag $7 $5: $header" >&2
        exit 1
    }
}

# A clip of one kind throughout: $1 kind, $2 width, $3 height, $4 frame rate,
# $5 It or Ip. Weaves $work/$1.pictures into $work/$1.reference, subsamples it
# to $work/$1.y4m, and makes $work/$1-unknown.y4m, the same flagged I?.
uniform_clip() {
    local kind=$1 clip=$work/$1.y4m
    helper weave "$kind" "$2" "$3" "$work/$kind.pictures" "$work/$kind.reference"
    to420 "$work/$kind.reference" "$2" "$3" "$4" "$5" 0 "$clip"
    local header
    header=$(head -n 1 "$clip")
    { echo "${header/ $5 / I? }"; tail -n +2 "$clip"; } >"$work/$kind-unknown.y4m"
}

# Every method and ffmpeg on one clip, and the table: $1 name (the files'
# stem), $2 kind for scripts/fidelity.py, $3 width, $4 height, $5 title.
# Besides the clip as flagged, the copy flagged I? (kind unknown) shows what
# ffmpeg's interl=-1, and quarv-convert's auto where it has one, do when the
# stream does not say. ffmpeg does not read Im streams: on those every ffmpeg
# row reads the I? copy, and so does videoconvert's (y4mdec reads no Im).
measure() {
    local name=$1 kind=$2 w=$3 h=$4 title=$5
    local pictures=$work/$name.pictures reference=$work/$name.reference
    local clip=$work/$name.y4m unknown=$work/$name-unknown.y4m results=$work/$name.results
    # Reads an upsampled stream on standard input; $1 labels it.
    score() { helper compare "$kind" "$w" "$h" "$pictures" "$reference" 1 "$1" >>"$results"; }
    : >"$results"
    local m method_name
    for m in $(method_indices); do
        method_name=$("$convert_tool" --list-methods | awk -v m="$m" '$1 == m { print $2 }')
        "$convert_tool" "${quiet[@]}" --method "$m" "$clip" - | score "$m $method_name"
    done
    if ((has_auto)); then
        "$convert_tool" "${quiet[@]}" --method auto "$clip" - | score "auto"
        "$convert_tool" "${quiet[@]}" --method auto "$unknown" - | score "auto, I?"
    fi
    local ffclip=$clip unflagged=""
    if [[ $(head -n 1 "$clip") == *" Im "* ]]; then
        ffclip=$unknown unflagged=", I?"
    fi
    ff -i "$ffclip" -pix_fmt yuv422p -f yuv4mpegpipe - | score "ffmpeg default$unflagged"
    ff -i "$ffclip" -vf "scale=interl=1,format=yuv422p" -f yuv4mpegpipe - | score "ffmpeg interl=1$unflagged"
    ff -i "$ffclip" -vf "scale=interl=-1,format=yuv422p" -f yuv4mpegpipe - | score "ffmpeg interl=-1$unflagged"
    if [ -z "$unflagged" ]; then
        ff -i "$unknown" -vf "scale=interl=-1,format=yuv422p" -f yuv4mpegpipe - | score "ffmpeg interl=-1, I?"
    fi
    # y4mdec (GStreamer 1.22) refuses a header with ffmpeg's XCOLORRANGE: the
    # X fields go. videoconvert to YUY2 (its fast path), then exactly
    # reordered to planar, and straight to Y42B (its general path).
    local target
    for target in YUY2 Y42B; do
        { head -n 1 "$ffclip" | sed 's/ X[^ ]*//g'; tail -n +2 "$ffclip"; } |
            gst-launch-1.0 -q fdsrc fd=0 ! y4mdec ! videoconvert ! "video/x-raw,format=$target" \
                ! videoconvert ! video/x-raw,format=Y42B ! y4menc ! fdsink fd=1 |
            score "videoconvert to $target$unflagged"
    done
    helper table "$title, $frames frames ($((frames - 1)) counted)" <"$results"
}

# quarv-convert's --method auto and --quiet (no summary line), where this
# build has them.
ff -f lavfi -i "testsrc2=s=64x32:r=25" -frames:v 1 -pix_fmt yuv420p -f yuv4mpegpipe "$work/probe.y4m"
has_auto=0
"$convert_tool" --method auto "$work/probe.y4m" "$work/probe-out.y4m" 2>/dev/null && has_auto=1
quiet=()
"$convert_tool" --quiet "$work/probe.y4m" "$work/probe-out.y4m" 2>/dev/null && quiet=(--quiet)

# The interlaced clip: pictures at 50 a second, 8 pixels a picture at 1080.
moving_scene 1920 1080 50 8 $((2 * frames)) "$work/interlaced.pictures"
uniform_clip interlaced 1920 1080 25 It
measure interlaced interlaced 1920 1080 "interlaced 1920x1080, It"

still_lines_scene 1280 720 50 4 "$frames" "$work/progressive.pictures"
uniform_clip progressive 1280 720 50 Ip
measure progressive progressive 1280 720 "progressive 1280x720, Ip"

# Telecine: 4 pictures make 5 frames; the same scene at film rate, so
# twice the motion per picture at the smaller size's scale.
# shellcheck disable=SC2017 # whole groups of five frames, rounded up
moving_scene 720 480 24000/1001 6 $(((frames + 4) / 5 * 4)) "$work/telecine.pictures"
uniform_clip telecine 720 480 30000/1001 It
measure telecine telecine 720 480 "telecine 720x480, It"

# Mixed: the first half of the frames interlaced (the moving scene at 60000/1001
# pictures a second, subsampled field by field, each frame tagged tii), the
# rest progressive (the lines scene, subsampled as whole pictures, tagged
# 1pp), in one stream flagged Im. The cut between them counts as moving.
half=$((frames / 2))
moving_scene 720 480 60000/1001 3 $((2 * half)) "$work/mixed-a.pictures"
still_lines_scene 720 480 30000/1001 2 $((frames - half)) "$work/mixed-b.pictures"
cat "$work/mixed-a.pictures" "$work/mixed-b.pictures" >"$work/mixed.pictures"
helper weave "mixed:$half" 720 480 "$work/mixed.pictures" "$work/mixed.reference"
to420 "$work/mixed.reference" 720 480 30000/1001 It 0 "$work/mixed-a.y4m" "$half"
to420 "$work/mixed.reference" 720 480 30000/1001 Ip "$half" "$work/mixed-b.y4m"
helper join "$work/mixed.y4m" "$work/mixed-unknown.y4m" "$work/mixed-a.y4m" tii "$work/mixed-b.y4m" 1pp
measure mixed "mixed:$half" 720 480 "mixed 720x480, Im: $half frames tii, then $((frames - half)) frames 1pp"
