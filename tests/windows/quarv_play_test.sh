#!/usr/bin/env bash
# quarv-play end to end under Wine: a YV12 AVI written by ffmpeg played
# through File Source -> AVI splitter -> quarv -> frame file sink must give
# the bytes quarv-convert gives for the same pictures, in a file ffmpeg reads;
# and the settings given on the command line must not stay stored.
#
#   quarv_play_test.sh WINE_RUN PREFIX QUARV_PLAY_EXE QUARV_CONVERT_EXE FFMPEG WORKDIR MODULE
#
# The programs are the tests' builds (tests/CMakeLists.txt), which are not
# beside quarv.ax: quarv-play loads MODULE.
set -euo pipefail
wine_run=$1 prefix=$2 play=$3 convert=$4 ffmpeg=$5 work=$6 module=$7

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# quarv-play and quarv-convert mark their start, so a start that Wine failed
# is made again (and counted); Wine's own reg does not, and a failed start of
# it cannot be told from its own failure.
run() { "$wine_run" --prefix "$prefix" --start-retries 3 "$@" </dev/null; }
run_play() { run "$play" --module "$(winpath "$module")" "$@"; }
reg() { "$wine_run" --prefix "$prefix" reg "$@" </dev/null; }

mkdir -p "$work"
cd "$work"
source=(-f lavfi -i testsrc=size=320x240:rate=25 -frames:v 8)
"$ffmpeg" -loglevel error -y "${source[@]}" -vf format=yuv420p,shuffleplanes=0:2:1 \
    -pix_fmt yuv420p -c:v rawvideo -vtag YV12 clip.avi
"$ffmpeg" -loglevel error -y "${source[@]}" -pix_fmt yuv420p clip.y4m

key='HKCU\Software\Vomb\quarv'
reg add "$key" /v quarv_func /t REG_DWORD /d 5 /f >/dev/null

# Method names as quarv-convert spells them.
for method in p_1sample i_4samples_alt i_2s_f_adapt; do
    run_play --method "$method" --frame-threshold 20 "$(winpath "$work/clip.avi")" \
        "$(winpath "$work/play_$method.yuy2")" 2>"play_$method.log" ||
        { cat "play_$method.log"; exit 1; }
    run "$convert" --method "$method" --frame-threshold 20 --format yuy2 \
        "$(winpath "$work/clip.y4m")" "$(winpath "$work/convert_$method.yuy2")"
    cmp "play_$method.yuy2" "convert_$method.yuy2" || { echo "method $method differs"; exit 1; }
done

# The Y4M form: ffmpeg reads its 8 frames back as the same 4:2:2 pictures.
# The AVI splitter's VIDEOINFOHEADER says nothing of interlacing or aspect.
run_play --method 9 --frame-threshold 20 "$(winpath "$work/clip.avi")" \
    "$(winpath "$work/play.y4m")" 2>/dev/null
grep -a -m1 '^YUV4MPEG2 W320 H240 F25:1 I? A0:0 C422$' play.y4m >/dev/null ||
    { echo "unexpected header: $(head -n1 play.y4m)"; exit 1; }
"$ffmpeg" -v error -y -i play.y4m -f rawvideo -pix_fmt yuyv422 decoded.yuy2
cmp decoded.yuy2 play_i_4samples_alt.yuy2 ||
    { echo "ffmpeg reads other pictures from the Y4M file"; exit 1; }

# Other names: the format from the name.
run_play -q --method 9 "$(winpath "$work/clip.avi")" "$(winpath "$work/play.out")" 2>/dev/null
head -c 10 play.out | grep -q '^YUV4MPEG2 ' || { echo "play.out is not YUV4MPEG2"; exit 1; }
# Auto: the filter's own. The AVI states nothing of its interlacing, so every
# frame is of the unknown kind; the last line names the method it used, and
# the bytes are quarv-convert's with that method.
run_play --method auto "$(winpath "$work/clip.avi")" "$(winpath "$work/auto.yuy2")" 2>auto.log ||
    { cat auto.log; exit 1; }
used=$(tr -d '\r' <auto.log | sed -n "s/.* with [0-9]* (\([a-z0-9_]*\)), auto's choice$/\1/p")
[ -n "$used" ] || { echo "no method named in: $(cat auto.log)"; exit 1; }
run "$convert" --method "$used" --format yuy2 "$(winpath "$work/clip.y4m")" \
    "$(winpath "$work/convert_auto.yuy2")"
cmp auto.yuy2 convert_auto.yuy2 || { echo "auto ($used) differs from quarv-convert's"; exit 1; }
# Nor raw UYVY: the filter delivers YUY2.
if run_play --method 9 "$(winpath "$work/clip.avi")" "$(winpath "$work/play.uyvy")" 2>uyvy.log; then
    echo "a .uyvy OUTPUT was taken"; exit 1
fi
grep -q "UYVY" uyvy.log || { cat uyvy.log; exit 1; }

stored=$(reg query "$key" /v quarv_func | tr -d '\r' | awk '/quarv_func/ {print $3}')
[ "$stored" = "0x5" ] || { echo "stored method changed to $stored"; exit 1; }
stored=$(reg query "$key" /v quarv_auto | tr -d '\r' | awk '/quarv_auto/ {print $3}')
[ "$stored" = "0x0" ] || { echo "stored auto changed to $stored"; exit 1; }
echo "quarv-play: same bytes as quarv-convert for methods 0, 9, 14 and the filter's auto ($used); stored settings kept"
