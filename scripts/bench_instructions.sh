#!/bin/sh
# Instructions per pixel pair of every method's kernel at each instruction-set
# level, counted by callgrind over one 1920x1080 frame (deterministic, unlike
# timings): what bounds a kernel that misses its speed target. Needs valgrind.
#   scripts/bench_instructions.sh [WIDTH HEIGHT]
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench --target quarv_kernel_once >/dev/null
# The methods: every one quarv-convert --list-methods shows.
. scripts/convert-tool.sh
w=${1:-1920}; h=${2:-1080}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%-18s %8s %8s %8s\n' method reference sse2 avx2
for m in $(method_indices); do
    line=""
    for level in 0 1 2; do
        valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
            build/bench/bench/quarv_kernel_once "$m" "$level" "$w" "$h" >"$out/name" 2>/dev/null || true
        # Inclusive count of the kernel entry (the table's function), per pair.
        n=$(callgrind_annotate --inclusive=yes "$out/cg" 2>/dev/null |
            grep -E 'quarv::(fast::[a-z0-9]+|reference)::convert_' | head -1 | awk '{gsub(",", "", $1); print $1}')
        line="$line $(awk -v n="${n:-0}" -v p=$(( (w / 2) * h )) 'BEGIN { printf "%8.2f", n / p }')"
    done
    printf '%-18s%s\n' "$(cut -d' ' -f1 "$out/name")" "$line"
done
