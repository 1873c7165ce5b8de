#!/usr/bin/env bash
# Configures (once) and builds Ombrix into ./build with Ninja and ccache:
# everything, or only the targets named (scripts/build.sh ombrix tst_foo).
set -euo pipefail
cd "$(dirname "$0")/.."

# Reproducible outputs let ccache hit across clean clones.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-1700000000}"
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# Precompiled headers are only cacheable with these relaxations.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

build_type="${OMBRIX_BUILD_TYPE:-RelWithDebInfo}"
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build build ${1:+--target "$@"}
