#!/usr/bin/env bash
# A screenshot of every page and state of the window, in light and in dark,
# into one folder (default: build/window-tour), from the built program:
#
#   tools/window-tour.sh [FOLDER]
#
# Builds the program and the tour if needed (only those: a whole build goes
# through scripts/build.sh), then runs the tour on an X
# display of its own with a private session bus. It prints each picture as
# it is saved, the steps it could not reach, and how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-$PWD/build/window-tour}"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-1700000000}" CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${OMBRIX_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}" nice cmake --build build --target window_tour >/dev/null
export QT_QPA_PLATFORM=xcb TZ="${TZ:-America/New_York}" QT_MEDIA_BACKEND=ffmpeg OMP_THREAD_LIMIT=1
start=$(date +%s)
status=0
tests/run-with-own-display.sh build/tools/window_tour "$folder" || status=$?
echo "window tour: $(( $(date +%s) - start )) s in all"
exit "$status"
