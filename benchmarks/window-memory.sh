#!/usr/bin/env bash
# What the window holds and how fast it comes back: runs the built `ombrix` on
# a 1920×1080 Xvfb display with openbox, recording every 10 s, and reads the
# whole process's resident memory (RSS and PSS, MiB) with its window open on
# today's timeline, then 35 s after it closed (to the tray: the program runs
# on; it gives the window up 30 s after the close), several times over. Each reopening is a second launch of the program, which hands
# the request to the running one; the program logs how long building the
# window again took and when its first frame was drawn, and the script adds
# the time from that launch until the window is mapped on the display. At
# the end, the highest RSS of the run (VmHWM): in its first 30 s, while the
# launch movie plays and the timeline loads, and over the whole run.
#
#   benchmarks/window-memory.sh [rounds] [seconds between captures]     (5, 10 by default)
#
# Needs: xvfb openbox xdotool and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
interval="${2:-10}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }

. benchmarks/x-session.sh
launch_ombrix "$binary" "{\"didOnboard\": true, \"isRecording\": true, \"screenshotIntervalSeconds\": $interval}"

memory() {
  awk '/^VmRSS/ {rss = $2} END {printf "%.0f", rss / 1024}' "/proc/$app/status"
  printf ' '
  awk '/^Pss:/ {printf "%.0f", $2 / 1024}' "/proc/$app/smaps_rollup"
}
peak() { awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$app/status"; }
visible_window() { xdotool search --onlyvisible --name '^Ombrix$' 2>/dev/null | head -1 || true; }
wait_visible() {
  for _ in $(seq 1000); do
    window="$(visible_window)"
    [ -n "$window" ] && return 0
    sleep 0.005
  done
  echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1
}
wait_hidden() { for _ in $(seq 500); do [ -z "$(visible_window)" ] && return 0; sleep 0.02; done; }

wait_visible
xdotool windowactivate --sync "$window" 2>/dev/null || true
# The launch animation, the first captures and the timeline's load settle.
sleep 30
launch_peak="$(peak)"
printf '%-7s %18s %18s %12s\n' round "open RSS/PSS MiB" "closed RSS/PSS MiB" "mapped (ms)"
for round in $(seq "$rounds"); do
  open="$(memory)"
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  wait_hidden
  # The window is given up 30 s after it closed.
  sleep 35
  closed="$(memory)"
  start="$(date +%s%N)"
  "$binary" >/dev/null 2>&1 || true
  wait_visible
  mapped=$(( ($(date +%s%N) - start) / 1000000 ))
  printf '%-7s %18s %18s %12s\n' "$round" "$open" "$closed" "$mapped"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 10
done
echo "highest RSS (VmHWM): $launch_peak MiB in the first 30 s (launch movie, first load), $(peak) MiB in the whole run"
echo "as the program logged them:"
grep -o 'Window built in .*' "$work/ombrix.log" || echo "  (no reopening logged)"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
kill -TERM "$app"; wait "$app" 2>/dev/null || true
