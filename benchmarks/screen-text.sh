#!/usr/bin/env bash
# Prints the text that typed-frames.sh's screen really shows (the editor's
# file, its typed lines and labels, the terminal's listing), for
# compare-read-words.py:
#
#   benchmarks/screen-text.sh > /tmp/screen-text.txt
set -euo pipefail
cat /usr/include/stdio.h
ls -l /usr/include
for n in $(seq 1 400); do
  printf 'int value_%d = compute_next(value_%d, %d); /* step %d */\n' "$n" "$((n - 1))" "$n" "$n"
done
echo "File Edit Search View Document Project Build Tools Help Symbols Functions Status"
echo "This is Geany opened edited.c tmp bash line col sel INS TAB MOD mode encoding UTF filetype scope unknown"
seq 1 1200
