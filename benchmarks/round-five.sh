#!/usr/bin/env bash
# Every figure of the "what recording costs" table of benchmarks/README.md,
# three runs each, the load average with each:
#   1. typical content (an editor typed into, a terminal scrolling a line
#      every half second, the pointer moving), window closed, beside
#      `ffmpeg -f x11grab` coding the same screen with the writer's x264
#      settings: CPU per capture and bytes per hour (recording-vs-ffmpeg.sh);
#      then busy content and a still page once each, to see they are no worse;
#   2. the writer alone on frames of that typical content (typed-frames.sh,
#      50 frames 10 s apart): key frames, bytes, CPU per frame, random reads
#      (bench_segment_writer --frames-from);
#   3. text recognition on a quarter hour of typed work (typed-frames.sh,
#      15 frames, every tile new): CPU of the preparation and the words read,
#      every tile read whole (bench_text_recognition --frames-from); then the
#      whole program
#      preparing such a batch, its window closed: CPU, peak, and RSS after
#      (recognition-memory.sh);
#   4. the Daily tab's first showing and the window reopened, read from the
#      screen (window-showings.sh);
#   5. the window open while recording every second: the highest RSS
#      (window-memory.sh 2 1).
# With OMBRIX_PREVIOUS naming the `ombrix` of the build before, the program
# figures run for both builds in
# turn, each pair in the same minutes.
#
#   benchmarks/round-five.sh [minutes per recording run]     (3 by default)
#
# Needs what the scripts named above need, and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-3}"
builds=("$PWD/build/ombrix")
[ -n "${OMBRIX_PREVIOUS:-}" ] && builds=("$OMBRIX_PREVIOUS" "${builds[@]}")
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT
label() { [ "$1" = "$PWD/build/ombrix" ] && echo "this build" || echo "previous build ($1)"; }

echo "== 1. recording beside ffmpeg, window closed"
for run in 1 2 3; do
  for binary in "${builds[@]}"; do
    echo "-- run $run, $(label "$binary")"
    OMBRIX_BINARY="$binary" benchmarks/recording-vs-ffmpeg.sh "$minutes" typical
  done
done
for binary in "${builds[@]}"; do
  echo "-- $(label "$binary")"
  OMBRIX_BINARY="$binary" benchmarks/recording-vs-ffmpeg.sh "$minutes" busy still
done

echo "== 2. the writer on frames of typical content"
benchmarks/typed-frames.sh "$frames/typical" 50 10 25 >/dev/null
for run in 1 2 3; do
  echo "-- run $run (load $(cut -d' ' -f1-3 /proc/loadavg))"
  ./build/benchmarks/bench_segment_writer --frames-from "$frames/typical" h264
done

echo "== 3. text recognition on a quarter hour of typed work"
benchmarks/typed-frames.sh "$frames/typed" >/dev/null
for run in 1 2 3; do
  echo "-- run $run (load $(cut -d' ' -f1-3 /proc/loadavg))"
  ./build/benchmarks/bench_text_recognition --frames-from "$frames/typed"
done
for binary in "${builds[@]}"; do
  echo "-- the whole program, $(label "$binary")"
  OMBRIX_BINARY="$binary" benchmarks/recognition-memory.sh "$frames/typed" 3
done

echo "== 4. first showings on the screen"
for binary in "${builds[@]}"; do
  echo "-- $(label "$binary")"
  OMBRIX_BINARY="$binary" benchmarks/window-showings.sh 3
done

echo "== 5. the window open, recording every second"
for run in 1 2 3; do
  for binary in "${builds[@]}"; do
    echo "-- run $run, $(label "$binary")"
    OMBRIX_BINARY="$binary" benchmarks/window-memory.sh 1 1 | grep -E 'highest|load'
  done
done
