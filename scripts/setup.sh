#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the main job
# and the benchmarks need. Idempotent: only missing packages are installed, and
# the package lists are refreshed only when something is missing.
set -euo pipefail

packages=(
    # native build and tests; clang-format for the test that the sources
    # follow .clang-format
    g++ cmake ninja-build googletest clang-format
    # the command-line converter's tests and the sample clips
    ffmpeg
    # fuzzing and sanitizer runtimes
    clang libclang-rt-14-dev
    # benchmarks: the peers the kernels are measured against
    libbenchmark-dev libyuv-dev libswscale-dev
    # scripts/fidelity.sh's comparisons; scripts/bench-pipeline.sh's peak
    # memory and system-call counts
    python3-numpy time strace
    # Windows: cross compilers, Wine, and the real filters Wine's graphs use
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686
    wine wine64 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    # 32-bit Windows: Wine's 32-bit loader and the 32-bit GStreamer plugins
    # behind its AVI splitter, beside the 64-bit ones (Debian's i386 packages)
    wine32:i386 gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386
    # the Windows installer, quarv-setup.exe (makensis)
    nsis
    # windows need a display: a virtual one, and tools to look at it; the
    # font the guide's pictures are labelled in (scripts/guide-pictures.sh)
    xvfb x11-apps imagemagick fonts-urw-base35
    # the GStreamer element: headers and pkg-config files of GStreamer and its
    # video library, the check library behind GstHarness (in
    # libgstreamer1.0-dev), gst-launch-1.0 and gst-inspect-1.0, y4mdec (bad)
    # and x264enc (ugly) for the documented pipelines
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
    gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    # The :i386 packages need Debian's i386 architecture; the update below
    # then fetches its package lists too.
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "setup: adding the i386 architecture"
        $sudo dpkg --add-architecture i386
    fi
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
