#!/usr/bin/env bash
# What a person waits for, read from the screen: the Daily and Weekly tabs'
# first showings, and the window brought back after it was closed and given
# up. Runs the built `ombrix` on a 1920×1080 Xvfb display with openbox, on
# the benchmarks' year (build/benchmarks/seed_year), not recording, without
# the accessibility bridge (as most people run it; a first launch with it
# only finds where the tabs are). Each run launches the program anew and:
#   - "daily-first": clicks the Daily tab as a mouse does (XTEST) and times,
#     in ms from the click, the first change of the page below the tabs
#     (benchmarks/screen_switch.py), then its last change;
#   - "weekly-first": the same for the Weekly tab (built anew at each choice);
#   - "reopen": goes back to the Timeline tab, closes the window, waits until
#     the program has given it up (30 s after the close), launches the
#     program a second time (which hands the request to the running one, as
#     the tray's Open does) and times from that launch the first change where
#     the window was, then the last.
# Each line also gives the CPU time the program's window thread (its main
# thread) spent from the click or launch until the screen had been still for
# a second: unlike the times on the screen, it hardly depends on the load.
# Min / median / max at the end, with the load average before and after.
#
#   benchmarks/window-showings.sh [runs]     (3 by default)
#
# OMBRIX_BINARY names another build; OMBRIX_SEED_DAYS a shorter year. With
# SHOWINGS_PROFILE=FOLDER, `perf record` samples the window thread (call
# graphs) through each showing into FOLDER/<showing>-<run>.data; read one
# with `perf report -i FILE --no-children`. Profiling slows the showings down:
# take the times from runs without it.
# Needs: xvfb openbox xdotool python3-pyatspi libxtst6 (perf for profiles)
# and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
seed="${OMBRIX_SEED_YEAR:-$PWD/build/benchmarks/seed_year}"
[ -x "$binary" ] && [ -x "$seed" ] || { echo "build ombrix and seed_year first (./scripts/build.sh)" >&2; exit 1; }
screen="/usr/bin/python3 $PWD/benchmarks/screen_switch.py"
atspi="/usr/bin/python3 $PWD/tests/helpers/atspi_driver.py --timeout 60"
profile="${SHOWINGS_PROFILE:-}"
[ -z "$profile" ] || mkdir -p "$profile"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

. benchmarks/x-session.sh
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
own_bus=1
# Today's goals would be asked for over the whole window at its first opening
# of the day (the year gives it three days of timeline and more): the goal
# pop-ups are off, as Settings turns them off.
settings='{"didOnboard": true, "isRecording": false, "isDailyUnlocked": true, "dailyRecapProvider_v1": "local",
  "llmLocalBaseURL": "http://127.0.0.1:9", "llmLocalModelId": "model", "hasChatBetaAccepted": true,
  "showDailyGoalPopups": false}'
mkdir -p "$work/data/Ombrix" "$work/config/Ombrix"
printf '%s\n' "$settings" > "$work/config/Ombrix/settings.json"
"$seed" "$work/data/Ombrix" "$work/config/Ombrix/settings.json" "${OMBRIX_SEED_DAYS:-365}" >/dev/null

geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" || $1 == "Y" || $1 == "WIDTH" || $1 == "HEIGHT" {printf "%s ", $2}'; }
stop_ombrix() { kill -TERM "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }
# CPU time of the program's main thread so far (ms; the scheduler's count).
gui_ms() { awk '{printf "%.0f", $1 / 1e6}' "/proc/$app/task/$app/schedstat"; }

# Where the tabs are in the window, found through the accessibility tree.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
find_ombrix_window
[ -n "${window:-}" ] || { echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1; }
$atspi find Daily >/dev/null || { echo "no Daily tab" >&2; exit 1; }
sleep 2
read -r wx wy ww wh <<<"$(geometry "$window")"
declare -A tab_dx tab_dy
for tab in Timeline Daily Weekly; do
  read -r tx ty tw th <<<"$($atspi extents "$tab")"
  tab_dx[$tab]=$(( tx + tw / 2 - wx )); tab_dy[$tab]=$(( ty + th / 2 - wy ))
done
# The page: the window below the tabs' row.
page_dy=$(( ty + th + 8 - wy ))
stop_ombrix
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

# showing LABEL RUN ARGUMENTS...: screen_switch.py with ARGUMENTS, the window
# thread's CPU beside it, sampled by perf when profiling.
showing() {
  local label="$1" run="$2" before figures recorder=""
  shift 2
  if [ -n "$profile" ]; then
    perf record -q -e cpu-clock -F 4000 --call-graph dwarf,32768 -t "$app" -o "$profile/$label-$run.data" >/dev/null 2>&1 &
    recorder=$!
    sleep 1
  fi
  before="$(gui_ms)"
  if figures="$($screen "$@")"; then
    printf '%-13s %s %s\n' "$label" "$figures" "$(( $(gui_ms) - before ))" | tee -a "$results"
  else
    echo "$label: nothing changed" >&2
  fi
  if [ -n "$recorder" ]; then
    kill -INT "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
  fi
}
click() { # TAB: the tab's centre on the screen
  echo "$(( wx + ${tab_dx[$1]} )) $(( wy + ${tab_dy[$1]} ))"
}
page_region() { echo "$wx,$(( wy + page_dy )),$ww,$(( wh - page_dy ))"; }

results="$work/results"
: >"$results"
printf '%-13s %s\n' showing "first last (ms from the click or launch), window thread's CPU (ms)"
for run in $(seq "$runs"); do
  launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
  find_ombrix_window
  [ -n "${window:-}" ] || { echo "the window did not show" >&2; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  # The launch animation and today's load settle.
  sleep 10
  read -r wx wy ww wh <<<"$(geometry "$window")"
  showing daily-first "$run" $(click Daily) "$(page_region)"
  sleep 2
  showing weekly-first "$run" $(click Weekly) "$(page_region)"
  sleep 2
  xdotool mousemove $(click Timeline) click 1 2>/dev/null || true
  sleep 3
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  # The window is given up 30 s after it closed.
  sleep 35
  showing reopen "$run" --run "'$binary'" "$wx,$wy,$ww,$wh"
  sleep 2
  stop_ombrix
done
echo "min / median / max (ms): first, last, window thread's CPU"
for label in daily-first weekly-first reopen; do
  /usr/bin/python3 -c '
import statistics, sys
rows = [[float(v) for v in line.split()[1:]] for line in open(sys.argv[1]) if line.split()[0] == sys.argv[2]]
def spread(values):
    values = sorted(values)
    return "%5.0f / %5.0f / %5.0f" % (values[0], statistics.median(values), values[-1])
if rows:
    print("  %-13s first %s   last %s   CPU %s   (%d runs)" % (sys.argv[2], spread(r[0] for r in rows),
          spread(r[1] for r in rows), spread(r[2] for r in rows), len(rows)))' "$results" "$label"
done
echo "load average: $load_before → $(cut -d' ' -f1-3 /proc/loadavg)"
