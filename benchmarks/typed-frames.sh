#!/usr/bin/env bash
# Grabs frames of typical work on a 1920×1080 Xvfb display with openbox (the
# typical content of x-session.sh: an editor typed into, a terminal scrolling
# a line every half second, the pointer moving), with the recorder's own
# capturer, as lossless PNG files FOLDER/typed-NNN.png:
#
#   benchmarks/typed-frames.sh FOLDER [frames] [seconds apart] [typist pause]
#
# By default 15 frames 8 s apart, a line typed every 8 s or so: a quarter hour
# of typed work as the tiles of one batch show it, every tile new.
# bench_text_recognition --frames-from and seed_frames take such a folder.
#
# Needs: xvfb openbox xterm xdotool geany and a build (./scripts/build.sh),
# or CORPUS_GRAB naming another program that saves a grab as `PROGRAM OUT.png`.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?usage: typed-frames.sh FOLDER [frames] [seconds apart] [typist pause]}"
count="${2:-15}"
every="${3:-8}"
typist_pause="${4:-3}"
grab_tool="${CORPUS_GRAB:-$PWD/build/benchmarks/corpus_grab}"
[ -x "$grab_tool" ] || { echo "build corpus_grab first (./scripts/build.sh)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"

. benchmarks/x-session.sh
show_content typical
# The editor scrolled to its end and a few lines typed, as after a while of work.
sleep 20
for n in $(seq "$count"); do
  "$grab_tool" "$(printf '%s/typed-%03d.png' "$out" "$n")"
  sleep "$every"
done
echo "$count frames in $out"
