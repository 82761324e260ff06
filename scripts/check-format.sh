#!/usr/bin/env bash
# Fails when a git-tracked C++ source (*.cpp, *.h, *.inc) is not formatted as
# the project's .clang-format says, and names each such file; ctest runs it in
# the native preset. Run it by hand from anywhere in the tree.
#
#   bash scripts/check-format.sh [CLANG_FORMAT]
#
# `clang-format -i FILE` formats a file it names.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
clang_format=${1:-clang-format}

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-format: $PWD is not a git work tree; the sources to check are the tracked ones" >&2
    exit 1
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.inc')
if ((${#files[@]} == 0)); then
    echo "check-format: git lists no C++ sources here" >&2
    exit 1
fi

# One run over all files: clang-format goes on after a file that differs and
# reports each difference as "FILE:LINE:COL: error: code should be
# clang-formatted".
report=$("$clang_format" --dry-run -Werror "${files[@]}" 2>&1)
result=$?
if ((result == 0)); then
    echo "check-format: all ${#files[@]} C++ sources are formatted"
    exit 0
fi
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
if ((${#unformatted[@]} == 0)); then
    # Not a formatting difference: clang-format itself failed.
    echo "check-format: $clang_format failed (status $result):"
    echo "$report"
    exit 1
fi
echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted" \
    "by .clang-format ($("$clang_format" --version)):"
printf '  %s\n' "${unformatted[@]}"
echo "format them with: clang-format -i FILE..."
exit 1
