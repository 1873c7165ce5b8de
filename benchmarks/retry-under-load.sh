#!/usr/bin/env bash
# What a Retry of a batch of typed work costs the whole program, on a quiet
# machine or beside one busy process per core: runs the built `ombrix` on a
# 1920×1080 Xvfb display with openbox, not recording, on a quarter hour of
# captures of the PNG files in FOLDER (build/benchmarks/seed_frames;
# typed-frames.sh grabs typed work), its analysis routed to a stand-in for the
# Claude command-line agent that fails its first call and answers the others
# at once (tests/fixtures/agents/answering-claude). So the batch is read for
# its text and fails; the script then presses the failed card's Retry
# through the accessibility tree, and the batch is read again, on a thread
# other than the first reading's, as any Retry is. For each run it prints
# the Retry's wall time (press to the batch done), the program's CPU time
# over it (its text reading processes and the agent's runs included: the
# text is read in a process of its own), and the load average before and
# after.
#
#   benchmarks/retry-under-load.sh FOLDER [runs] [busy]     (3 runs by default)
#
# With `busy`, one process per core spins for the whole run (started by the
# script, stopped at its end), each in a session of its own, as other
# programs run (the kernel shares the CPU between sessions first, then by
# nice level within one). OMBRIX_BINARY names another build. Needs: xvfb
# openbox xdotool sqlite3 python3-pyatspi and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
frames="$(cd "${1:?usage: retry-under-load.sh FOLDER [runs] [busy]}" && pwd)"
runs="${2:-3}"
busy="${3:-}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
seed="${OMBRIX_SEED_FRAMES:-$PWD/build/benchmarks/seed_frames}"
agent="$PWD/tests/fixtures/agents/answering-claude"
atspi="/usr/bin/python3 $PWD/tests/helpers/atspi_driver.py --timeout 120"
[ -x "$binary" ] && [ -x "$seed" ] || { echo "build ombrix and seed_frames first (./scripts/build.sh)" >&2; exit 1; }

. benchmarks/x-session.sh
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
own_bus=1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
if [ "$busy" = busy ]; then
  for _ in $(seq "$(nproc)"); do
    setsid bash -c 'while :; do :; done' &
    pids+=($!)
  done
fi

batch_status() { sqlite3 "$work/data/Ombrix/chunks.sqlite" "SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1" 2>/dev/null || true; }
# Waits until the batch has ended (completed or failed): its status.
wait_for_batch_end() {
  local status=""
  for _ in $(seq 2400); do
    status="$(batch_status)"
    [ "$status" = completed ] || [ "$status" = failed ] && break
    sleep 0.5
  done
  printf '%s' "$status"
}
now_ms() { date +%s%3N; }

printf '%-4s %14s %12s %s\n' run "Retry wall (s)" "CPU (s)" "load average"
for run in $(seq "$runs"); do
  rm -rf "$work/data" "$work/config" "$work/home" "$work/bin" "$work/calls"
  mkdir -p "$work/data/Ombrix" "$work/config/Ombrix" "$work/home" "$work/bin" "$work/calls"
  # The goal pop-ups off, as Settings turns them off: no question of today's
  # goals comes over the failed card.
  printf '%s\n' '{"didOnboard": true, "isRecording": false, "showDailyGoalPopups": false}' > "$work/config/Ombrix/settings.json"
  "$seed" "$work/data/Ombrix" "$work/config/Ombrix/settings.json" "$frames" 90 >/dev/null
  # The agent, on the login shell's PATH as a person's is: its first call fails.
  cat >"$work/bin/claude" <<EOF
#!/bin/sh
if [ "\$1" != --version ] && [ ! -e "$work/calls/failed-once" ]; then
  cat >/dev/null
  : >"$work/calls/failed-once"
  echo "stand-in failure" >&2
  exit 1
fi
exec "$agent" "\$@"
EOF
  chmod 700 "$work/bin/claude"
  printf 'export PATH="%s:$PATH"\n' "$work/bin" > "$work/home/.bash_profile"
  launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
  find_ombrix_window
  status="$(wait_for_batch_end)"
  [ "$status" = failed ] || { echo "run $run: the first analysis ended as '${status:-none}'" >&2; exit 1; }
  $atspi press "Processing failed" "push button" >/dev/null || { echo "run $run: no failed card" >&2; exit 1; }
  load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
  cpu_before="$(cpu_with_children_ms_of "$app")"
  start="$(now_ms)"
  $atspi press Retry "push button" >/dev/null || { echo "run $run: no Retry" >&2; exit 1; }
  # The batch shows as processing, then ends.
  for _ in $(seq 200); do [ "$(batch_status)" != failed ] && break; sleep 0.1; done
  status="$(wait_for_batch_end)"
  end="$(now_ms)"
  cpu="$(cpu_with_children_ms_of "$app")"
  [ "$status" = completed ] || echo "run $run: the Retry ended as '${status:-none}'" >&2
  printf '%-4s %14.1f %12.1f %s\n' "$run" "$(echo "($end - $start) / 1000" | bc -l)" \
    "$(echo "($cpu - $cpu_before) / 1000" | bc -l)" "$load_before → $(cut -d' ' -f1-3 /proc/loadavg)"
  kill -TERM "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
done
