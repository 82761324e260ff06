#!/usr/bin/env bash
# Times quarvconvert inside GStreamer at 1920x1080 beside videoconvert's
# I420 -> YUY2, in one run. The source is one frame repeated by imagefreeze
# (videotestsrc makes it once), so its own cost is small; it is measured too,
# as the same pipeline with nothing between the source and fakesink:
#   source       src ! fakesink
#   videoconvert src ! videoconvert ! YUY2 ! fakesink
#   quarvconvert src ! quarvconvert [method=M] ! YUY2 ! fakesink
# on progressive caps and on interlace-mode=interleaved (capssetter). A
# converter's cost is its pipeline's time less the source pipeline's of the
# same caps and round, per frame; each round runs every pipeline once, in
# turn, and the figures are medians over the rounds, a ratio the median of
# the per-round ratios to videoconvert on the same caps. Both converters run
# on one thread (videoconvert's n-threads default).
#
#   bash scripts/bench-gstreamer.sh [ROUNDS [FRAMES]]
#
# Defaults: 7 rounds of 2000 frames. Not a test: wall times depend on the
# machine and its load.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-7}
frames=${2:-2000}
for tool in gst-launch-1.0 cmake; do
    command -v "$tool" >/dev/null || {
        echo "bench-gstreamer: $tool is missing; run: bash scripts/setup.sh" >&2
        exit 1
    }
done
cmake --preset native >/dev/null
cmake --build --preset native --target gstquarv >/dev/null
export GST_PLUGIN_PATH=$PWD/build/native/gst-plugins

size="width=1920,height=1080,framerate=25/1"
source_of() { # CAPS (progressive | interleaved)
    echo "videotestsrc num-buffers=1 pattern=smpte ! video/x-raw,format=I420,$size" \
        "! capssetter caps=video/x-raw,interlace-mode=$1 ! imagefreeze num-buffers=$frames"
}
yuy2="video/x-raw,format=YUY2"
# name | caps | what sits between the source and fakesink ("" for none) | target ratio
cases=(
    "source|progressive||"
    "source|interleaved||"
    "videoconvert|progressive|videoconvert ! $yuy2|"
    "videoconvert|interleaved|videoconvert ! $yuy2|"
    "p_1sample|progressive|quarvconvert method=p_1sample ! $yuy2|0.8"
    "auto|progressive|quarvconvert ! $yuy2|1.0"
    "auto|interleaved|quarvconvert ! $yuy2|1.0"
    "i_2s_f_adapt|interleaved|quarvconvert method=i_2s_f_adapt ! $yuy2|1.0"
)

# Wall milliseconds of one pipeline run.
run_ms() { # CAPS MIDDLE
    local pipeline start end
    pipeline="$(source_of "$1") ! ${2:+$2 ! }fakesink sync=false"
    start=$(date +%s%N)
    # shellcheck disable=SC2086
    gst-launch-1.0 -q $pipeline >/dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

# Every pipeline once, untimed, so that the registry and caches are warm.
for c in "${cases[@]}"; do
    IFS='|' read -r _ caps middle _ <<<"$c"
    run_ms "$caps" "$middle" >/dev/null
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((r = 1; r <= rounds; r++)); do
    for c in "${cases[@]}"; do
        IFS='|' read -r name caps middle _ <<<"$c"
        echo "$r $name $caps $(run_ms "$caps" "$middle")" >>"$results"
    done
done

echo "quarvconvert beside videoconvert, 1920x1080 I420 -> YUY2, $frames frames, $rounds rounds"
flags=$(grep -m1 '^flags' /proc/cpuinfo | tr ' ' '\n' | grep -E '^(avx2|avx512(f|bw|vl|vbmi|_vnni)|avx_vnni)$' | tr '\n' ' ')
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') (family $(grep -m1 'cpu family' /proc/cpuinfo | cut -d: -f2- | tr -d ' ')), $(nproc) cores, ${flags% }; $(date -u +%Y-%m-%d)"
gst-launch-1.0 --version | sed -n 1p  # (all of it read: head would leave it a broken pipe)
awk -v frames="$frames" -v cases="$(printf '%s\n' "${cases[@]}")" '
    function median(list, n,   i, j, t, a) {
        n = split(list, a, " ")
        for (i = 1; i <= n; i++)
            for (j = i + 1; j <= n; j++)
                if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    { us[$1, $2, $3] = $4; if ($1 > nr) nr = $1 }
    END {
        n = split(cases, lines, "\n")
        printf "%-14s %-12s %14s %16s %8s %s\n", "pipeline", "caps", "ms per frame",
            "x videoconvert", "target", ""
        for (i = 1; i <= n; i++) {
            split(lines[i], f, "|"); name = f[1]; caps = f[2]; target = f[4]
            costs = ""; ratios = ""
            for (r = 1; r <= nr; r++) {
                if (name == "source") cost = us[r, name, caps]
                else cost = us[r, name, caps] - us[r, "source", caps]
                costs = costs " " cost
                base = us[r, "videoconvert", caps] - us[r, "source", caps]
                if (name != "source" && base > 0) ratios = ratios " " cost / base
            }
            ms = median(costs) / frames / 1000
            if (ratios == "" || name == "videoconvert") {
                printf "%-14s %-12s %14.4f %16s %8s\n", name, caps, ms, "", ""
                continue
            }
            ratio = median(ratios)
            verdict = target == "" ? "" : (ratio <= target ? "met" : "missed")
            printf "%-14s %-12s %14.4f %16.2f %8s %s\n", name, caps, ms, ratio,
                target == "" ? "" : "<= " target, verdict
        }
        print "source: the whole pipeline without a converter (start, preroll and the repeated frame), per frame"
    }' "$results"
