#!/usr/bin/env bash
# What the open window costs while Ombrix records: runs the built `ombrix` on
# a 1920×1080 Xvfb display with openbox, recording every 10 s, its window open
# and active on today's timeline (the status card with the thinking spinner
# shows at the present), and prints the CPU time of the whole process and of
# its GUI thread as a share of one core, with the window open, then with the
# window closed, and the difference. The GUI thread's figures leave out the
# capture and encoding threads, whose work varies from one capture to the
# next: they show the window's own cost more steadily.
#
#   benchmarks/window-cpu.sh [seconds] [still|chat|inactive]     (each measurement; 60 by default)
#
# With "still", the program does not record: the status card shows no
# spinner and nothing on the window moves, which measures what the open
# window costs while idle. With "chat", it does not record either and the
# window shows the Chat tab, its message field focused and empty (pressed
# through the accessibility tree on a session bus of its own: needs
# python3-pyatspi). With "inactive", it records and another window (an
# xterm) is active beside the program's: the window open while the person
# works elsewhere.
#
# With WINDOW_CPU_PROFILE=file, `perf record` samples the process (call
# graphs) while the window is open; read it with `perf report -i file`.
#
# Needs: xvfb openbox xdotool and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }

. benchmarks/x-session.sh
recording=true
mode="${2:-}"
[ "$mode" = still ] || [ "$mode" = chat ] && recording=false
if [ "$mode" = chat ]; then
  dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
  export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  own_bus=1
fi
launch_ombrix "$binary" '{"didOnboard": true, "isRecording": '"$recording"', "screenshotIntervalSeconds": 10}'

# Time on a CPU (ms): the whole process's, threads that have ended included,
# and the GUI thread's alone (the scheduler's count, in ns).
cpu_ms() { awk '{printf "%.0f", ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"'}' "/proc/$app/stat"; }
gui_ms() { awk '{printf "%.0f", $1 / 1e6}' "/proc/$app/task/$app/schedstat"; }
# CPU time over `seconds` as percentages of one core: "process GUI-thread".
measure() {
  local before gui_before start
  before="$(cpu_ms)"; gui_before="$(gui_ms)"; start="$(date +%s%N)"
  sleep "$seconds"
  awk -v c=$(( $(cpu_ms) - before )) -v g=$(( $(gui_ms) - gui_before )) -v t=$(( ($(date +%s%N) - start) / 1000000 )) \
    'BEGIN {printf "%.2f %.2f", c * 100 / t, g * 100 / t}'
}

for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --name '^Ombrix$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "${window:-}" ] || { echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
if [ "$mode" = chat ]; then
  /usr/bin/python3 tests/helpers/atspi_driver.py --timeout 60 press Chat || { echo "no Chat tab" >&2; exit 1; }
elif [ "$mode" = inactive ]; then
  xterm -class WindowCpuOther -geometry 80x24+1300+0 &
  pids+=($!)
  sleep 2
  xdotool search --sync --class WindowCpuOther windowactivate --sync 2>/dev/null || true
fi
# The launch animation, the first captures and the timeline's load settle.
sleep 30
if [ -n "${WINDOW_CPU_PROFILE:-}" ]; then
  perf record -q -F 997 -g -p "$app" -o "$WINDOW_CPU_PROFILE" -- sleep "$seconds" >/dev/null 2>&1 &
  pids+=($!)
fi
open="$(measure)"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
sleep 10
closed="$(measure)"
echo "recording $recording, ${seconds} s each, % of one core:   process  GUI thread"
report() { printf '  %-33s %6.2f %11.2f\n' "$1" "$2" "$3"; }
if [ "$mode" = inactive ]; then report "window open, another active:" $open; else report "window open and active:" $open; fi
report "window closed:" $closed
read -r open_all open_gui <<<"$open"; read -r closed_all closed_gui <<<"$closed"
report "the open window:" "$(awk -v a="$open_all" -v b="$closed_all" 'BEGIN {print a - b}')" \
  "$(awk -v a="$open_gui" -v b="$closed_gui" 'BEGIN {print a - b}')"
kill -TERM "$app"; wait "$app" 2>/dev/null || true
