#!/usr/bin/env bash
# What a person waits for, read from the screen: the Daily tab's first
# showing, and the window brought back after it was closed and given up. Runs
# the built `ombrix` on a 1920×1080 Xvfb display with openbox, on the
# benchmarks' year (build/benchmarks/seed_year), not recording, without the
# accessibility bridge (as most people run it; a first launch with it only
# finds where the Daily tab is). Each run launches the program anew and:
#   - "daily-first": clicks the Daily tab as a mouse does (XTEST) and times,
#     in ms from the click, the first change of the page below the tabs
#     (benchmarks/screen_switch.py), then its last change;
#   - "reopen": closes the window, waits until the program has given it up
#     (30 s after the close), launches the program a second time (which
#     hands the request to the running one, as the tray's Open does) and
#     times from that launch the first change where the window was, then the
#     last.
# Medians at the end, with the load average before and after.
#
#   benchmarks/window-showings.sh [runs]     (3 by default)
#
# OMBRIX_BINARY names another build; OMBRIX_SEED_DAYS a shorter year.
# Needs: xvfb openbox xdotool python3-pyatspi libxtst6 and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
seed="${OMBRIX_SEED_YEAR:-$PWD/build/benchmarks/seed_year}"
[ -x "$binary" ] && [ -x "$seed" ] || { echo "build ombrix and seed_year first (./scripts/build.sh)" >&2; exit 1; }
screen="/usr/bin/python3 $PWD/benchmarks/screen_switch.py"
atspi="/usr/bin/python3 $PWD/tests/helpers/atspi_driver.py --timeout 60"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

. benchmarks/x-session.sh
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")"
own_bus=1
settings='{"didOnboard": true, "isRecording": false, "isDailyUnlocked": true, "dailyRecapProvider_v1": "local",
  "llmLocalBaseURL": "http://127.0.0.1:9", "llmLocalModelId": "model", "hasChatBetaAccepted": true}'
mkdir -p "$work/data/Ombrix" "$work/config/Ombrix"
printf '%s\n' "$settings" > "$work/config/Ombrix/settings.json"
"$seed" "$work/data/Ombrix" "$work/config/Ombrix/settings.json" "${OMBRIX_SEED_DAYS:-365}" >/dev/null

geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" || $1 == "Y" || $1 == "WIDTH" || $1 == "HEIGHT" {printf "%s ", $2}'; }
stop_ombrix() { kill -TERM "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

# Where the Daily tab is in the window, found through the accessibility tree.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
find_ombrix_window
[ -n "${window:-}" ] || { echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1; }
$atspi find Daily >/dev/null || { echo "no Daily tab" >&2; exit 1; }
# Today's goals are asked for at the first opening of the day.
/usr/bin/python3 tests/helpers/atspi_driver.py --timeout 10 press "Skip today" >/dev/null || true
sleep 2
read -r tx ty tw th <<<"$($atspi extents Daily)"
read -r wx wy ww wh <<<"$(geometry "$window")"
tab_dx=$(( tx + tw / 2 - wx )); tab_dy=$(( ty + th / 2 - wy ))
# The page: the window below the tab's row.
page_dy=$(( ty + th + 8 - wy ))
stop_ombrix
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON

results="$work/results"
: >"$results"
printf '%-12s %s\n' showing "first last (ms from the click or launch)"
for run in $(seq "$runs"); do
  launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
  find_ombrix_window
  [ -n "${window:-}" ] || { echo "the window did not show" >&2; exit 1; }
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  # The launch animation and today's load settle.
  sleep 10
  read -r wx wy ww wh <<<"$(geometry "$window")"
  if figures="$($screen $(( wx + tab_dx )) $(( wy + tab_dy )) "$wx,$(( wy + page_dy )),$ww,$(( wh - page_dy ))")"; then
    printf '%-12s %s\n' daily-first "$figures" | tee -a "$results"
  else
    echo "daily-first: nothing changed" >&2
  fi
  sleep 2
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
  # The window is given up 30 s after it closed.
  sleep 35
  if figures="$($screen --run "'$binary'" "$wx,$wy,$ww,$wh")"; then
    printf '%-12s %s\n' reopen "$figures" | tee -a "$results"
  else
    echo "reopen: nothing changed" >&2
  fi
  sleep 2
  stop_ombrix
done
echo "medians (ms): first last"
for label in daily-first reopen; do
  /usr/bin/python3 -c '
import statistics, sys
rows = [line.split()[1:] for line in open(sys.argv[1]) if line.split()[0] == sys.argv[2]]
if rows:
    firsts = sorted(float(r[0]) for r in rows)
    print("  %-12s %6.0f %6.0f   (%d runs; first: min %.0f, max %.0f)" % (sys.argv[2], statistics.median(firsts),
          statistics.median(float(r[1]) for r in rows), len(rows), firsts[0], firsts[-1]))' "$results" "$label"
done
echo "load average: $load_before → $(cut -d' ' -f1-3 /proc/loadavg)"
