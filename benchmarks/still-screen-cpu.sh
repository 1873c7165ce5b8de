#!/usr/bin/env bash
# What one capture of an unchanged screen costs the whole process: the built
# `ombrix` records a still page (its window closed, the pointer still) at a
# capture every second and, at the same time on a display of its own, at one
# every 10 s. The CPU time the process spends beyond what the slower one
# spends, per extra capture, is the cost of a capture that stores a repeat of
# the last frame: everything a tick wakes (timer, workers, the segment store's
# queue, the database) and nothing the process does anyway.
#
#   benchmarks/still-screen-cpu.sh [seconds] [runs]     (120 s, 3 runs by default)
#
# With OMBRIX_BEFORE=PATH, that build runs the same pair beside it in each run,
# so both see the same load. Each run prints its figures; the last line gives
# the minimum, median and maximum of the runs, and STILL_SCREEN_THREADS=1
# adds each thread's share (from its scheduler statistics) of the 1 s run.
#
# Needs: xvfb openbox xdotool sqlite3 and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = --one ]; then
  # One program at one interval on an X display of its own: prints
  # "CPU-ms captures seconds" for the measured window.
  binary="$2"; interval="$3"; seconds="$4"
  . benchmarks/x-session.sh
  show_content still
  launch_ombrix "$binary" '{"didOnboard": true, "isRecording": true, "screenshotIntervalSeconds": '"$interval"'}'
  find_ombrix_window
  close_ombrix_window
  captures() { sqlite3 "$work/data/Ombrix/chunks.sqlite" "SELECT COUNT(*) FROM screenshots" 2>/dev/null || echo 0; }
  # Each thread's time on a CPU (ms): "id name ms", by id.
  threads() {
    for task in /proc/"$app"/task/*; do
      printf '%s %s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm")" "$(awk '{printf "%.1f", $1 / 1e6}' "$task/schedstat")"
    done 2>/dev/null | sort
  }
  # Start-up work settles, the first segment's encoder has its pictures.
  sleep 45
  cpu0="$(cpu_ms_of "$app")"; n0="$(captures)"; start="$(date +%s%N)"
  [ -n "${STILL_SCREEN_THREADS:-}" ] && threads >"$work/threads0"
  sleep "$seconds"
  cpu1="$(cpu_ms_of "$app")"; n1="$(captures)"; end="$(date +%s%N)"
  echo "$(( cpu1 - cpu0 )) $(( n1 - n0 )) $(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", (b - a) / 1e9}')"
  if [ -n "${STILL_SCREEN_THREADS:-}" ]; then
    threads >"$work/threads1"
    # Threads that ended meanwhile are not counted; those started meanwhile are, whole.
    join -a 2 "$work/threads0" "$work/threads1" |
      awk '{ d = NF == 5 ? $5 - $3 : $3; t[$2] += d } END { for (n in t) print n, t[n] }' |
      awk -v n=$(( n1 - n0 )) '$2 > 0.05 { printf "    thread %-24s %8.1f ms, %6.3f ms per capture\n", $1, $2, (n > 0 ? $2 / n : 0) }' |
      sort -k3 -rn >&2
  fi
  kill -TERM "$app"; wait "$app" 2>/dev/null || true
  exit 0
fi

seconds="${1:-120}"
runs="${2:-3}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }
builds=("$binary")
[ -n "${OMBRIX_BEFORE:-}" ] && builds+=("$OMBRIX_BEFORE")
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# Extra CPU (ms) per extra capture, from the two runs' "CPU-ms captures seconds".
extra_per_capture() {
  awk -v fast="$1" -v slow="$2" 'BEGIN {
    split(fast, f, " "); split(slow, s, " ")
    rate = f[1] / f[3] - s[1] / s[3]; captures = f[2] / f[3] - s[2] / s[3]
    printf "%.2f", (captures > 0 ? rate / captures : 0) }'
}

load() { cut -d' ' -f1-3 /proc/loadavg; }
for run in $(seq "$runs"); do
  load_before="$(load)"
  jobs=()
  for b in "${!builds[@]}"; do
    for interval in 1 10; do
      if [ "$interval" = 1 ]; then
        "$0" --one "${builds[$b]}" "$interval" "$seconds" >"$results/$b.$interval" 2>"$results/$b.threads" &
      else
        STILL_SCREEN_THREADS= "$0" --one "${builds[$b]}" "$interval" "$seconds" >"$results/$b.$interval" 2>/dev/null &
      fi
      jobs+=($!)
    done
  done
  for job in "${jobs[@]}"; do wait "$job"; done
  echo "run $run, ${seconds} s, still page, window closed (load average $load_before → $(load))"
  for b in "${!builds[@]}"; do
    fast="$(cat "$results/$b.1")"; slow="$(cat "$results/$b.10")"
    extra="$(extra_per_capture "$fast" "$slow")"
    echo "$extra" >>"$results/$b.extra"
    printf '  %s: 1 s: %s ms for %s captures, 10 s: %s ms for %s captures; %s ms per extra capture\n' \
      "${builds[$b]}" "$(cut -d' ' -f1 <<<"$fast")" "$(cut -d' ' -f2 <<<"$fast")" \
      "$(cut -d' ' -f1 <<<"$slow")" "$(cut -d' ' -f2 <<<"$slow")" "$extra"
    cat "$results/$b.threads"
  done
done
for b in "${!builds[@]}"; do
  sort -n "$results/$b.extra" | awk -v name="${builds[$b]}" '
    { v[NR] = $1 } END { printf "unchanged screen, whole process, CPU per capture (ms) min / median / max: %s / %s / %s  (%s)\n",
      v[1], v[int((NR + 1) / 2)], v[NR], name }'
done
