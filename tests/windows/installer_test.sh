#!/usr/bin/env bash
# quarv-setup.exe under Wine, as docs/windows.md runs it: a silent install
# puts both modules under Program Files and registers each for its own
# architecture (a 64-bit and a 32-bit program both find the filter through
# the filter mapper and create it through COM) and adds the installed-programs
# entry; the silent uninstall takes all of it away again: no class, no filter
# entry, no installed-programs entry, no file or folder.
#
# The prefix is the tier's own, where the registration tests leave this
# build's quarv.ax registered: it is unregistered first, so that the test
# starts from a machine without quarv.
#
#   installer_test.sh WINE_RUN PREFIX SETUP_EXE PROBE64_EXE PROBE32_EXE BUILD_MODULE
set -euo pipefail
wine_run=$1 prefix=$2 setup=$3 probe64=$4 probe32=$5 build_module=$6

run() { "$wine_run" --prefix "$prefix" "$@"; }
fail() { echo "installer: $*"; exit 1; }
probe() {  # PROBE EXPECTED-STATUS WHAT
    local status=0 out
    out=$(run "$1" </dev/null 2>/dev/null) || status=$?
    [ "$status" -eq "$2" ] || fail "$3: $(tr -d '\r' <<<"$out") (status $status)"
}
entry_exists() {
    run reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\quarv' \
        </dev/null >/dev/null 2>&1
}
dir=$prefix/drive_c/Program\ Files/quarv

run regsvr32 /s /u "$(run winepath -w "$build_module" 2>/dev/null | tr -d '\r')" \
    </dev/null >/dev/null 2>&1 || true
probe "$probe64" 1 "64-bit, before installing"
probe "$probe32" 1 "32-bit, before installing"
[ ! -e "$dir" ] || fail "$dir exists before installing"

run "$setup" /S </dev/null >/dev/null 2>&1 || fail "quarv-setup.exe /S failed ($?)"
for f in x64/quarv.ax x86/quarv.ax uninstall.exe; do
    [ -f "$dir/$f" ] || fail "$f was not installed"
done
probe "$probe64" 0 "64-bit, installed"
probe "$probe32" 0 "32-bit, installed"
entry_exists || fail "no installed-programs entry"

# The uninstaller runs a copy of itself from the temporary folder and returns
# at once, so its work is waited for.
run "C:\\Program Files\\quarv\\uninstall.exe" /S </dev/null >/dev/null 2>&1 ||
    fail "uninstall.exe /S failed ($?)"
for _ in $(seq 1 300); do
    [ -e "$dir" ] || break
    sleep 0.1
done
[ ! -e "$dir" ] || fail "left behind: $(cd "$dir" && find . | tr '\n' ' ')"
probe "$probe64" 1 "64-bit, uninstalled"
probe "$probe32" 1 "32-bit, uninstalled"
! entry_exists || fail "the installed-programs entry stays"
echo "quarv-setup.exe: installed and registered for 64-bit and 32-bit programs, uninstalled without a trace"
