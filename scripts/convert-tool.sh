# shellcheck shell=sh disable=SC2034
# Sourced by the measurement scripts: sets convert_tool to the quarv-convert
# to measure, $QUARV_CONVERT when given (to compare another build), else the
# native preset's, built first.
if [ -n "${QUARV_CONVERT:-}" ]; then
    convert_tool=$QUARV_CONVERT
else
    cmake --preset native >/dev/null
    cmake --build --preset native --target quarv-convert >/dev/null
    convert_tool=build/native/cli/quarv-convert
fi

# The methods' indices, one a line, from the tool's own list (--list-methods),
# so that a script runs every method the tool has.
method_indices() { "$convert_tool" --list-methods | awk '{ print $1 }'; }
