#!/usr/bin/env bash
# Times quarv-convert where it is used: in the middle of an ffmpeg pipeline.
# At 1920x1080 and at 720x480, in one run, side by side:
#   cat      ffmpeg -i clip -f yuv4mpegpipe - | cat | ffmpeg -f yuv4mpegpipe -i - -f null -
#   M        the same with quarv-convert --method M - - in place of cat
#   ffmpeg   ffmpeg -i clip -pix_fmt yuv422p -f null -   (swscale in-process)
#   producer ffmpeg -i clip -f yuv4mpegpipe - | cat >/dev/null   (the feed alone)
#   sink     cat clip422 | ffmpeg -f yuv4mpegpipe -i - -f null -  (the consumer
#            alone, fed the 4:2:2 stream quarv-convert makes, from a file)
# Each round runs every pipeline once, in turn; the figures are medians over
# the rounds, and a pipeline's ratio to cat is the median of its ratios to the
# cat pipeline of the same round. The middle program (cat or quarv-convert)
# runs under /usr/bin/time, which gives its peak resident memory and its user
# and system time.
#
#   bash scripts/bench-pipeline.sh [ROUNDS [METHOD...]]
#   BENCH_PROFILE=1 bash scripts/bench-pipeline.sh ...
#
# BENCH_PROFILE=1 adds, at the end, a perf profile of quarv-convert in the
# same untimed runs: the functions (kernel and user) that take the most of
# its samples, i.e. what bounds it (needs Debian's linux-perf and a
# perf_event_paranoid setting that lets perf record).
#
# Defaults: 5 rounds; every method quarv-convert --list-methods shows, and auto
# when quarv-convert takes it.
# The clips (300 frames of 1920x1080, 600 of 720x480, interlaced, flagged It)
# are made once, into a temporary folder, from ffmpeg's testsrc2, so the feed
# is a file read and a Y4M remux, not a synthetic source. Not a test: wall
# times depend on the machine and its load. QUARV_CONVERT=path uses a given
# quarv-convert; otherwise the native preset builds it.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-5}
shift || true
for tool in ffmpeg cmake /usr/bin/time strace; do
    command -v "$tool" >/dev/null || {
        echo "bench-pipeline: $tool is missing; run: bash scripts/setup.sh" >&2
        exit 1
    }
done

# shellcheck source=scripts/convert-tool.sh
source scripts/convert-tool.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin "$@"; }

# --method auto and --quiet (no summary line), where this build has them.
ff -f lavfi -i "testsrc2=s=64x32:r=25" -frames:v 1 -vf setfield=tff \
    -pix_fmt yuv420p -f yuv4mpegpipe "$work/probe.y4m"
quiet=()
"$convert_tool" --quiet "$work/probe.y4m" "$work/probe-out.y4m" 2>/dev/null && quiet=(--quiet)
if (($#)); then
    methods=("$@")
else
    mapfile -t methods < <(method_indices)
    if "$convert_tool" --method auto "$work/probe.y4m" "$work/probe-out.y4m" 2>/dev/null; then
        methods+=(auto)
    fi
fi

sizes=(1920x1080:300 720x480:600)
for size in "${sizes[@]}"; do
    ff -f lavfi -i "testsrc2=s=${size%:*}:r=30000/1001" -frames:v "${size#*:}" \
        -vf setfield=tff -pix_fmt yuv420p -f yuv4mpegpipe "$work/${size%:*}.y4m"
    "$convert_tool" "${quiet[@]}" --method "${methods[0]}" "$work/${size%:*}.y4m" "$work/${size%:*}-422.y4m"
done

now() { date +%s%N; }

# Runs one pipeline: $1 size, $2 what (cat, a method, ffmpeg or producer).
# Appends "what round wall_ns peak_kb user_s sys_s" to $work/SIZE.times.
run() {
    local size=$1 what=$2 clip=$work/$1.y4m stats=$work/stats start end
    : >"$stats"
    start=$(now)
    case $what in
    ffmpeg)
        ff -i "$clip" -pix_fmt yuv422p -f null -
        ;;
    producer)
        ff -i "$clip" -f yuv4mpegpipe - | cat >/dev/null
        ;;
    sink)
        # shellcheck disable=SC2002 # a pipe, as in the pipelines, not a file
        cat "$work/$1-422.y4m" | ff -f yuv4mpegpipe -i - -f null -
        ;;
    cat)
        ff -i "$clip" -f yuv4mpegpipe - |
            /usr/bin/time -f "%M %U %S" -o "$stats" cat |
            ff -f yuv4mpegpipe -i - -f null -
        ;;
    *)
        ff -i "$clip" -f yuv4mpegpipe - |
            /usr/bin/time -f "%M %U %S" -o "$stats" "$convert_tool" "${quiet[@]}" --method "$what" - - |
            ff -f yuv4mpegpipe -i - -f null -
        ;;
    esac
    end=$(now)
    read -r peak user sys <"$stats" || { peak=- user=- sys=-; }
    echo "$what $round $((end - start)) $peak $user $sys" >>"$work/$size.times"
}

echo "bench-pipeline: $(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "quarv-convert: $convert_tool; $rounds rounds; methods ${methods[*]}"
for ((round = 1; round <= rounds; round++)); do
    for size in "${sizes[@]}"; do
        for what in producer sink cat ffmpeg "${methods[@]}"; do
            run "${size%:*}" "$what"
        done
    done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# The summary: per size, per pipeline, the median wall time, its spread over
# the rounds, the median ratio to the same round's cat pipeline and, for the
# middle program, median peak memory and user and system time.
for size in "${sizes[@]}"; do
    echo
    echo "${size%:*}, ${size#*:} frames (wall time in s; ratio: to the cat pipeline of the same round)"
    awk '
        function median(list,   n, a, i, j, t) {
            n = split(list, a, " ")
            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        function lo(list,   n, a, i, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] + 0 < m + 0) m = a[i]; return m }
        function hi(list,   n, a, i, m) { n = split(list, a, " "); m = a[1]; for (i = 2; i <= n; i++) if (a[i] + 0 > m + 0) m = a[i]; return m }
        {
            if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1 }
            wall[$1, $2] = $3 / 1e9
            walls[$1] = walls[$1] " " $3 / 1e9
            if ($4 != "-") { peak[$1] = peak[$1] " " $4 / 1024; user[$1] = user[$1] " " $5; sys[$1] = sys[$1] " " $6 }
        }
        END {
            printf "%-10s %8s %15s %8s %15s %9s %7s %7s\n", "pipeline", "wall", "wall min-max", "ratio", "ratio min-max", "peak MB", "user s", "sys s"
            for (i = 1; i <= count; i++) {
                w = order[i]; ratios = ""
                for (key in wall) { split(key, k, SUBSEP); if (k[1] == w && (("cat", k[2]) in wall)) ratios = ratios " " wall[key] / wall["cat", k[2]] }
                printf "%-10s %8.2f %7.2f-%-7.2f %8.2f %7.2f-%-7.2f", w, median(walls[w]), lo(walls[w]), hi(walls[w]), median(ratios), lo(ratios), hi(ratios)
                if (w in peak) printf " %9.1f %7.2f %7.2f", median(peak[w]), median(user[w]), median(sys[w])
                printf "\n"
            }
        }' "$work/${size%:*}.times"
done

# How quarv-convert moves the bytes: its read and write calls per frame.
echo
echo "read and write calls of quarv-convert per frame (strace -c, untimed)"
traced=("${methods[0]}")
for m in 14 auto; do
    [[ " ${methods[*]} " == *" $m "* && $m != "${methods[0]}" ]] && traced+=("$m")
done
for size in "${sizes[@]}"; do
    for m in "${traced[@]}"; do
        ff -i "$work/${size%:*}.y4m" -f yuv4mpegpipe - |
            strace -f -c -e trace=read,write -o "$work/strace" "$convert_tool" "${quiet[@]}" --method "$m" - - |
            ff -f yuv4mpegpipe -i - -f null -
        awk -v size="${size%:*}" -v m="$m" -v frames="${size#*:}" '
            $NF == "read" { r = $4 } $NF == "write" { w = $4 }
            END { printf "%-10s method %-5s read %8.1f  write %8.1f\n", size, m, r / frames, w / frames }' "$work/strace"
    done
done

if [ "${BENCH_PROFILE:-0}" = 1 ]; then
    command -v perf >/dev/null || {
        echo "bench-pipeline: perf is missing (Debian's linux-perf)" >&2
        exit 1
    }
    for size in "${sizes[@]}"; do
        for m in "${traced[@]}"; do
            echo
            echo "${size%:*}, method $m: where quarv-convert spends its time (perf, untimed)"
            ff -i "$work/${size%:*}.y4m" -f yuv4mpegpipe - |
                perf record -q -o "$work/perf.data" "$convert_tool" "${quiet[@]}" --method "$m" - - |
                ff -f yuv4mpegpipe -i - -f null -
            perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio -g none \
                >"$work/perf.txt" 2>/dev/null
            grep -v -e '^#' -e '^$' "$work/perf.txt" | sed -n 1,12p | cut -c 1-110
        done
    done
fi
