#!/usr/bin/env bash
# Agent edits with many categories, in the built `ombrix` on a 1920×1080
# Xvfb display with openbox, its window open, not recording: the program
# starts with COUNT categories (1,000 by default) in its settings file and
# agent edits on, then
#   - "add": one `category_add` at a time through the agent bridge socket, as
#     `ombrix-agent` sends it, timed from the request to the whole reply, and
#     the CPU the program's window thread spent on them;
#   - "reopen under a flood": 16 clients change the categories' colours
#     through the socket without a pause (`category_update`), the window is
#     closed and given up (30 s after the close), and a second launch of the
#     program brings it back; timed from that launch to the first change
#     where the window was (benchmarks/screen_switch.py --run), and to the last.
# Min / median / max at the end, with the load average before and after.
#
#   benchmarks/category-edits.sh [count] [runs]     (1000 and 3 by default)
#
# OMBRIX_BINARY names another build. With CATEGORY_EDITS_PROFILE=FILE,
# `perf record` samples the window thread (call graphs) for 5 s of the first
# flood, before the window is given up, into FILE (`perf report -i FILE`).
# Needs: xvfb openbox xdotool libxtst6 and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1000}"
runs="${2:-3}"
clients=16
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }
edits="/usr/bin/python3 $PWD/benchmarks/category_edits.py"
screen="/usr/bin/python3 $PWD/benchmarks/screen_switch.py"
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before="$(load)"

. benchmarks/x-session.sh
mkdir -p "$work/config/Ombrix"
printf '%s\n' '{"didOnboard": true, "isRecording": false, "agentEditsEnabled": true}' > "$work/config/Ombrix/settings.json"
$edits seed "$count" "$work/config/Ombrix/settings.json"
launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
find_ombrix_window
[ -n "${window:-}" ] || { echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1; }
socket="$work/runtime/ombrix/agent.sock"
for _ in $(seq 300); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { echo "no agent bridge socket" >&2; exit 1; }
# The launch animation and the first load settle.
sleep 10

summary() { # LABEL FILE: min / median / max of the first column
  /usr/bin/python3 -c '
import statistics, sys
values = sorted(float(line.split()[0]) for line in open(sys.argv[2]) if line.strip())
if values:
    print("  %-30s %7.1f / %7.1f / %7.1f ms  (%d)" % (sys.argv[1], values[0], statistics.median(values), values[-1], len(values)))' "$1" "$2"
}

echo "$count categories (load average $load_before)"
# The window thread's CPU (ms, the scheduler's count) over the requests.
gui_ms() { awk '{printf "%.0f", $1 / 1e6}' "/proc/$app/task/$app/schedstat"; }
gui_before="$(gui_ms)"
$edits add "$socket" "$runs" | tee "$work/add" | sed 's/^/  category_add (ms) /'
echo "  window thread's CPU per category_add: $(( ($(gui_ms) - gui_before) / runs )) ms (mean of $runs)"

geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" || $1 == "Y" || $1 == "WIDTH" || $1 == "HEIGHT" {printf "%s ", $2}'; }
read -r wx wy ww wh <<<"$(geometry "$window")"
: >"$work/reopen"
for run in $(seq "$runs"); do
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  rm -f "$work/stop"
  $edits flood "$socket" "$clients" "$count" "$work/stop" >"$work/flood" &
  flood=$!
  # The window is given up 30 s after it closed.
  if [ -n "${CATEGORY_EDITS_PROFILE:-}" ] && [ "$run" = 1 ]; then
    sleep 5
    perf record -q -e cpu-clock -F 2000 --call-graph dwarf,16384 -t "$app" -o "$CATEGORY_EDITS_PROFILE" -- sleep 5 >/dev/null 2>&1 || true
    sleep 25
  else
    sleep 35
  fi
  if figures="$($screen --run "'$binary'" "$wx,$wy,$ww,$wh")"; then
    echo "$figures" | tee -a "$work/reopen" | sed 's/^/  reopened under the flood, first last (ms) /'
  else
    echo "  reopen: nothing changed" >&2
  fi
  touch "$work/stop"
  wait "$flood" || true
  sed 's/^/  flood: /' "$work/flood"
  find_ombrix_window
done
echo "min / median / max"
summary "category_add" "$work/add"
summary "reopened under a flood, first" "$work/reopen"
echo "load average: $load_before → $(load)"
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
