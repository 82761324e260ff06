#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, ASan + UBSan, build/fuzz)
# and runs one of them, or all in turn, for the given number of seconds each
# or, with --runs=N, for N executions each.
#
#   scripts/fuzz.sh y4m_reader|media_types|conversion_step|converter|all SECONDS|--runs=N
#
# Each target starts from its seeds in fuzz/corpus/<target> and grows a
# working corpus in build/fuzz/corpus/<target> (kept between runs; the seeds
# in the repository stay small), with fuzz/<target>.dict as its dictionary
# when there is one. Crashing inputs land in
# build/fuzz/artifacts/<target>/; a crash makes the script exit 1.
set -uo pipefail
cd "$(dirname "$0")/.."

targets=(y4m_reader media_types conversion_step converter)
if [ $# -ne 2 ] || ! [[ $2 =~ ^([0-9]+|--runs=[0-9]+)$ ]]; then
    echo "usage: $0 $(IFS='|'; echo "${targets[*]}")|all SECONDS|--runs=N" >&2
    exit 2
fi
if [ "$1" = all ]; then
    run=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $1 "* ]]; then
    run=("$1")
else
    echo "$0: unknown target '$1' (one of: ${targets[*]} all)" >&2
    exit 2
fi
if [[ $2 == --runs=* ]]; then
    limit=(-runs="${2#--runs=}")
    what="${2#--runs=} runs"
else
    limit=(-max_total_time="$2")
    what="${2}s"
fi

cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc)" || exit 1

# Inputs the targets read whole: a Y4M stream needs room for a few frames.
declare -A max_len=([y4m_reader]=16384 [media_types]=1024 [conversion_step]=4096 [converter]=4096)

status=0
for t in "${run[@]}"; do
    corpus=build/fuzz/corpus/$t
    artifacts=build/fuzz/artifacts/$t
    mkdir -p "$corpus" "$artifacts"
    echo "== fuzz_$t for $what"
    log=build/fuzz/$t.log
    dict=()
    [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
    build/fuzz/fuzz/fuzz_"$t" "$corpus" "fuzz/corpus/$t" "${dict[@]}" \
        "${limit[@]}" -max_len="${max_len[$t]}" -timeout=10 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 2>&1 | tee "$log" | grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)'
    if [ "${PIPESTATUS[0]}" -ne 0 ]; then
        echo "fuzz_$t: crash, see $log and $artifacts/"
        status=1
    fi
    echo "fuzz_$t: corpus $(find "$corpus" -type f | wc -l) files"
done
exit $status
