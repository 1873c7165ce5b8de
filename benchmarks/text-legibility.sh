#!/usr/bin/env bash
# How much of the text of the corpus stays readable once coded: Tesseract
# reads the original pictures and the decoded ones saved by
#   ./build/benchmarks/bench_segment_writer [h264|hevc] [typical|busy] --save FOLDER
# and this prints, per codec, the share of the words read in the originals
# (three characters or more) that it also reads in the decoded pictures.
#
#   benchmarks/text-legibility.sh FOLDER
set -euo pipefail
export OMP_THREAD_LIMIT=1
folder="${1:?usage: text-legibility.sh FOLDER}"
words() { # the distinct words Tesseract reads in a picture, one a line
  tesseract "$1" - --dpi 96 2>/dev/null | tr -cs '[:alnum:]' '\n' | awk 'length >= 3' | sort -u
}
declare -A found total
for original in "$folder"/original-*.png; do
  name="${original##*/original-}"
  [ -f "$folder/.words-$name" ] || words "$original" >"$folder/.words-$name"
  count=$(wc -l <"$folder/.words-$name")
  for decoded in "$folder"/*-"$name"; do
    codec="${decoded##*/}"
    codec="${codec%%-*}"
    [ "$codec" = original ] && continue
    same=$(comm -12 "$folder/.words-$name" <(words "$decoded") | wc -l)
    found[$codec]=$(( ${found[$codec]:-0} + same ))
    total[$codec]=$(( ${total[$codec]:-0} + count ))
  done
done
for codec in "${!total[@]}"; do
  awk -v c="$codec" -v f="${found[$codec]}" -v t="${total[$codec]}" \
    'BEGIN { printf "%s: %d of %d words read in the originals (%.1f %%)\n", c, f, t, 100 * f / t }'
done
