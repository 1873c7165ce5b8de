#!/usr/bin/env bash
# What reading a batch's text costs the whole program, and whether it gives
# the memory back: runs the built `ombrix` on a 1920×1080 Xvfb display with
# openbox, its window closed, not recording, with a quarter hour of captures
# of the PNG files in FOLDER (build/benchmarks/seed_frames; typed-frames.sh
# grabs typed work) and its analysis routed to a stand-in for the Claude
# command-line agent (tests/fixtures/agents/answering-claude, which answers at
# once). The batch is prepared as for Claude Code: 15 tiles read for their
# text, the contact sheet drawn. For each run it prints the program's CPU
# time from launch until the batch was done (its reading process's included),
# the highest resident memory of the run (VmHWM: the program's own; the text
# is read in a process of its own, whose memory goes with it), and RSS / PSS
# 20 s after the batch was done, with the window closed, and the load average.
#
#   benchmarks/recognition-memory.sh FOLDER [runs]     (3 by default)
#
# OMBRIX_BINARY names another build. Needs: xvfb openbox xdotool sqlite3 and a
# build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
frames="$(cd "${1:?usage: recognition-memory.sh FOLDER [runs]}" && pwd)"
runs="${2:-3}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
seed="${OMBRIX_SEED_FRAMES:-$PWD/build/benchmarks/seed_frames}"
agent="$PWD/tests/fixtures/agents/answering-claude"
[ -x "$binary" ] && [ -x "$seed" ] || { echo "build ombrix and seed_frames first (./scripts/build.sh)" >&2; exit 1; }

. benchmarks/x-session.sh
batch_status() { sqlite3 "$work/data/Ombrix/chunks.sqlite" "SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1" 2>/dev/null || true; }
pss_of() { awk '/^Pss:/ {printf "%.0f", $2 / 1024}' "/proc/$1/smaps_rollup"; }
peak_of() { awk '/^VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

printf '%-4s %10s %10s %18s %s\n' run "CPU (s)" "peak MiB" "after: RSS/PSS MiB" "load average"
for run in $(seq "$runs"); do
  rm -rf "$work/data" "$work/config" "$work/home" "$work/bin"
  mkdir -p "$work/data/Ombrix" "$work/config/Ombrix" "$work/home" "$work/bin"
  printf '%s\n' '{"didOnboard": true, "isRecording": false}' > "$work/config/Ombrix/settings.json"
  "$seed" "$work/data/Ombrix" "$work/config/Ombrix/settings.json" "$frames" 90 >/dev/null
  # The agent is found on the login shell's PATH, as a person's is.
  cp "$agent" "$work/bin/claude"
  chmod 700 "$work/bin/claude"
  printf 'export PATH="%s:$PATH"\n' "$work/bin" > "$work/home/.bash_profile"
  load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
  launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
  find_ombrix_window
  close_ombrix_window
  for _ in $(seq 1200); do
    status="$(batch_status)"
    [ "$status" = completed ] || [ "$status" = failed ] && break
    sleep 0.5
  done
  # The program's own and that of the processes it collected: the reading's.
  cpu="$(cpu_with_children_ms_of "$app")"
  [ "$status" = completed ] || echo "run $run: the batch ended as '${status:-none}'" >&2
  sleep 20
  printf '%-4s %10.1f %10s %18s %s\n' "$run" "$(echo "$cpu / 1000" | bc -l)" "$(peak_of "$app")" \
    "$(rss_of "$app")/$(pss_of "$app")" "$load_before → $(cut -d' ' -f1-3 /proc/loadavg)"
  kill -TERM "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done
