#!/usr/bin/env bash
# Busy content coded by the segment writer and by ffmpeg from the same
# frames: grabs busy content (x-session.sh: three terminals scrolling text)
# on a 1920×1080 Xvfb display with the recorder's own capturer, a lossless
# PNG every 10 s, then codes those files with the segment writer
# (bench_segment_writer --frames-from, one segment of up to 60 frames) and
# with ffmpeg at the writer's x264 settings (those of recording-vs-ffmpeg.sh),
# and prints the bytes per recorded hour of each and their ratio. Both code
# the same pictures, so the ratio does not depend on the moments each
# recorder grabbed, as it does in recording-vs-ffmpeg.sh.
#
#   benchmarks/busy-frames-vs-ffmpeg.sh [frames] [folder]
#
# 60 frames by default (ten minutes of grabbing); with a folder that already
# holds PNG files, those are coded and nothing is grabbed.
#
# Needs: xvfb openbox xterm ffmpeg and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-60}"
folder="${2:-}"
grab_tool="${CORPUS_GRAB:-$PWD/build/benchmarks/corpus_grab}"
writer_bench="${BENCH_SEGMENT_WRITER:-$PWD/build/benchmarks/bench_segment_writer}"
[ -x "$grab_tool" ] && [ -x "$writer_bench" ] || { echo "build the benchmarks first (./scripts/build.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

. benchmarks/x-session.sh
if [ -z "$folder" ] || ! ls "$folder"/*.png >/dev/null 2>&1; then
  folder="${folder:-$work/frames}"
  mkdir -p "$folder"
  show_content busy
  for n in $(seq "$count"); do
    "$grab_tool" "$(printf '%s/busy-%03d.png' "$folder" "$n")"
    sleep 10
  done
fi

frames="$(ls "$folder"/*.png | wc -l)"
writer="$("$writer_bench" --frames-from "$folder" h264)"
ffmpeg -nostdin -loglevel error -y -framerate 1 -pattern_type glob -i "$folder/*.png" \
  -c:v libx264 -preset superfast -tune zerolatency -threads 1 -crf 24 -pix_fmt yuv420p -bf 0 \
  -x264-params keyint=10:min-keyint=1:scenecut=0:ref=1:qcomp=1.0:subme=0:weightp=0 \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
  -movflags empty_moov+default_base_moof -frag_duration 1 -f mp4 "$work/ffmpeg.mp4"
ffmpeg_keys="$(ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$work/ffmpeg.mp4" | grep -c K || true)"
echo "$writer"
awk -v writer="$(sed -n 's/.*bytes per recorded hour: \([0-9.]*\) MB.*/\1/p' <<<"$writer")" \
    -v bytes="$(stat -c %s "$work/ffmpeg.mp4")" -v frames="$frames" -v keys="$ffmpeg_keys" 'BEGIN {
  ffmpeg = bytes * 360 / frames / 1e6
  printf "ffmpeg on the same %d frames: %d key frames, %.2f MB per recorded hour\n", frames, keys, ffmpeg
  printf "bytes, writer / ffmpeg: %.3f\n", writer / ffmpeg }'
