#!/bin/sh
# Builds the kernel benchmarks (the "bench" preset, build/bench) and runs
# them: every method at every instruction-set level the processor has beside libyuv's
# I420ToYUY2, swscale (bicubic and point) and a memcpy of the output bytes,
# on a picture and on noise, at 512x24 (in the L1 cache), 720x480, 1920x1080
# and 3840x2160, with a summary table of ratios at the end: per method and
# level, and which level's kernel the best table uses. Extra arguments go to
# the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=1920x1080
#   scripts/bench.sh --with-reference      (also time the reference kernels)
#   scripts/bench.sh --level=sse2          (only that level; may be repeated;
#                                           default: every level the processor has:
#                                           sse2, avx2, avx2_vnni, avx512)
#   scripts/bench.sh --sequence-from-memory (methods 14 and 15 read each frame
#                                           of their sequence where it lies
#                                           instead of as just written)
#   scripts/bench.sh --buffer-offset=16    (frame buffers 16 bytes past 64-byte
#                                           boundaries instead of on them)
#   scripts/bench.sh --source-offset=32    (only the source frames so, as
#                                           GStreamer's y4mdec, rawvideoparse
#                                           and imagefreeze hand them over)
#
#   scripts/bench.sh layouts [ARGS]      the layout rows instead: chosen methods
#                                         from YV12, I420 and NV12 into YUY2, UYVY,
#                                         YVYU and planar 4:2:2 at 1920x1080 beside
#                                         YV12 -> YUY2 and libyuv's matching
#                                         conversions (bench/layouts_bench.cpp)
# Not part of the tests: timings depend on the machine and its load.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
if [ "${1:-}" = layouts ]; then
    shift
    cmake --build --preset bench --target quarv_layouts_bench
    exec build/bench/bench/quarv_layouts_bench "$@"
fi
cmake --build --preset bench --target quarv_bench
exec build/bench/bench/quarv_bench "$@"
