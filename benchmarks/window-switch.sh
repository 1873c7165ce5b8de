#!/usr/bin/env bash
# How fast the window switches, on a year of data, in the built program: runs
# `ombrix` on a 1920×1080 Xvfb display with openbox and a session bus of its
# own, its storage seeded with the benchmarks' year (build/benchmarks/seed_year:
# every card named after its day and start), not recording, and presses
# through the accessibility tree (benchmarks/window_switch.py):
#   - the Daily tab, to its standup showing; the Timeline tab back; the Chat
#     tab, to its question field showing; the Timeline tab back; round after
#     round (the first round builds the pages the first time);
#   - on the day timeline, scrolled to the afternoon, the previous day, to the
#     first of its cards showing, one day back per round;
#   - in week mode, the previous week, to the first of its cards showing and
#     to the last that showed (before two quiet seconds), one week back per
#     round;
#   - then the previous week again, clicked with the mouse and read from the
#     screen (benchmarks/screen_switch.py), with nothing listening on the
#     accessibility bus: "week-screen", to the first change in the Monday
#     column and the last in the Monday or Sunday column;
#   - the same, "week-plain", in the program started again without the
#     accessibility bridge, as most people run it.
# Each line gives ms from the press: the first node showing, the last (or
# "-"), the GUI thread's next answer after the first. Medians at the end,
# with the load average.
#
#   benchmarks/window-switch.sh [rounds]     (7 by default)
#
# Needs: xvfb openbox xdotool python3-pyatspi libxtst6 and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
seed="${OMBRIX_SEED_YEAR:-$PWD/build/benchmarks/seed_year}"
[ -x "$binary" ] && [ -x "$seed" ] || { echo "build ombrix and seed_year first (./scripts/build.sh)" >&2; exit 1; }
driver="/usr/bin/python3 $PWD/benchmarks/window_switch.py"
atspi="/usr/bin/python3 $PWD/tests/helpers/atspi_driver.py --timeout 60"

. benchmarks/x-session.sh
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
own_bus=1
# Today's goals would be asked for over the whole window at its first opening
# of the day (the year gives it three days of timeline and more): the goal
# pop-ups are off, as Settings turns them off.
settings='{"didOnboard": true, "isRecording": false, "isDailyUnlocked": true, "dailyRecapProvider_v1": "local",
  "llmLocalBaseURL": "http://127.0.0.1:9", "llmLocalModelId": "model", "hasChatBetaAccepted": true,
  "showDailyGoalPopups": false}'
mkdir -p "$work/data/Ombrix" "$work/config/Ombrix"
printf '%s\n' "$settings" > "$work/config/Ombrix/settings.json"
"$seed" "$work/data/Ombrix" "$work/config/Ombrix/settings.json" 365
launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
find_ombrix_window
[ -n "${window:-}" ] || { echo "the window did not show" >&2; cat "$work/ombrix.log" >&2; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || true
$atspi find Timeline >/dev/null || { echo "no Timeline tab" >&2; exit 1; }
# The launch animation and today's load settle.
sleep 10

results="$work/results"
: >"$results"
timed() { # LABEL [--all] PRESS PREFIX...
  local label="$1" figures
  shift
  if figures="$($driver "$@")"; then
    printf '%-14s %s\n' "$label" "$figures" | tee -a "$results"
  else
    echo "$label: not shown" >&2
  fi
}
back_to_timeline() { $atspi press Timeline >/dev/null; sleep 2; }

printf '%-14s %s\n' switch "first last answered (ms from the press)"
for round in $(seq "$rounds"); do
  timed daily Daily "Standup for"
  sleep 1; back_to_timeline
  timed chat Chat "Ask about your Ombrix data"
  sleep 1; back_to_timeline
done

# The day before today, its view scrolled to its afternoon's cards (wheel
# notches over the day); then one day back per round, the scroll kept. The
# program's day runs from 4 AM to 4 AM: before 4 AM its today is the
# calendar's yesterday.
$atspi press Day >/dev/null; sleep 1
$atspi press Previous >/dev/null; sleep 2
today="$(date +%F)"
[ "$(date +%-H)" -ge 4 ] || today="$(date -d "$today -1 day" +%F)"
day="$(date -d "$today -1 day" +%F)"
read -r x y w h <<<"$($atspi extents Previous)"
xdotool mousemove $(( x + 300 )) $(( y + 400 ))
# The view stays where today's canvas was, at the time of day now: from the
# day's start to mid-afternoon the afternoon's cards are below it (wheel
# down), later and in the night above it (wheel up).
hour="$(date +%-H)"
wheel=4
[ "$hour" -lt 4 ] || [ "$hour" -ge 15 ] || wheel=5
for _ in $(seq 80); do
  /usr/bin/python3 tests/helpers/atspi_driver.py --timeout 0 --prefix find "Card $day 3:" >/dev/null 2>&1 && break
  xdotool click "$wheel"; sleep 0.3
done
for round in $(seq "$rounds"); do
  sleep 1
  day="$(date -d "$day -1 day" +%F)"
  timed day Previous "Card $day"
done

# Week mode on the week of the day shown; then one week back per round,
# from the press to the new week's first card (Monday's first) and its last
# (Sunday's last) showing.
$atspi press Week >/dev/null; sleep 3
monday="$(date -d "$day -$(( $(date -d "$day" +%u) - 1 )) days" +%F)"
for round in $(seq "$rounds"); do
  sleep 2
  monday="$(date -d "$monday -7 days" +%F)"
  week=()
  for d in 0 1 2 3 4 5 6; do week+=("Card $(date -d "$monday +$d days" +%F)"); done
  timed week --all Previous "${week[@]}"
done
# The same steps back by what reaches the screen, with no accessibility
# listener while they run (benchmarks/screen_switch.py): a click on Previous
# as a mouse makes it, and the new week read from the screen in a strip of
# its first column (Monday) and of its last (Sunday), from the header down.
read -r px py pw ph <<<"$($atspi extents Previous)"
columns="$(/usr/bin/python3 tests/helpers/atspi_driver.py --timeout 10 tree | awk -F'\t' '$2 == "table column header" && $4 ~ /showing/ {print $3}')"
read -r mx my mw mh <<<"$($atspi extents "$(head -1 <<<"$columns")" "table column header")"
read -r sx sy sw sh <<<"$($atspi extents "$(tail -1 <<<"$columns")" "table column header")"
top=$(( my + mh + 10 ))
height=$(( 1080 - top - 10 ))
for round in $(seq "$rounds"); do
  sleep 2
  if figures="$(/usr/bin/python3 benchmarks/screen_switch.py $(( px + pw / 2 )) $(( py + ph / 2 )) \
      "$mx,$top,$mw,$height" "$sx,$top,$sw,$height")"; then
    printf '%-14s %s -\n' "week-screen" "$figures" | tee -a "$results"
  else
    echo "week-screen: nothing changed" >&2
  fi
done

# And as most people run the program: started again on the same data with
# no accessibility bridge (it is on above for the driver; it then announces
# each renamed card on the bus whether anyone listens or not). The places
# found above are taken over relative to the window, which the window
# manager may put elsewhere; to week mode with a click on Week, and one step
# back untimed (this week is the one with fewer cards).
read -r wkx wky wkw wkh <<<"$($atspi extents Week)"
geometry() { xdotool getwindowgeometry --shell "$1" | awk -F= '$1 == "X" || $1 == "Y" {printf "%s ", $2}'; }
read -r wx wy <<<"$(geometry "$window")"
kill -TERM "$app"; wait "$app" 2>/dev/null || true
cp "$work/ombrix.log" "$work/ombrix-accessible.log"
unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
launch_ombrix "$binary" "$(cat "$work/config/Ombrix/settings.json")"
find_ombrix_window
[ -n "${window:-}" ] || { echo "the window did not show again" >&2; exit 1; }
sleep 10
read -r nx ny <<<"$(geometry "$window")"
dx=$(( nx - wx )); dy=$(( ny - wy ))
xdotool mousemove $(( wkx + wkw / 2 + dx )) $(( wky + wkh / 2 + dy )) click 1; sleep 3
xdotool mousemove $(( px + pw / 2 + dx )) $(( py + ph / 2 + dy )) click 1; sleep 3
for round in $(seq "$rounds"); do
  sleep 2
  if figures="$(/usr/bin/python3 benchmarks/screen_switch.py $(( px + pw / 2 + dx )) $(( py + ph / 2 + dy )) \
      "$(( mx + dx )),$(( top + dy )),$mw,$height" "$(( sx + dx )),$(( top + dy )),$sw,$height")"; then
    printf '%-14s %s -\n' "week-plain" "$figures" | tee -a "$results"
  else
    echo "week-plain: nothing changed" >&2
  fi
done
echo "medians (ms): first last answered"
for label in daily chat day week week-screen week-plain; do
  /usr/bin/python3 -c '
import statistics, sys
rows = [line.split()[1:] for line in open(sys.argv[1]) if line.split()[0] == sys.argv[2]]
if rows:
    cells = [("%6.0f" % statistics.median(float(r[i]) for r in rows)) if rows[0][i] != "-" else "     -" for i in range(3)]
    print("  %-12s %s   (%d runs)" % (sys.argv[2], " ".join(cells), len(rows)))' "$results" "$label"
done
# The program's own log of each new week's load: the query off the GUI
# thread, and the commit of its cards on it; with the accessibility bridge
# and without.
for session in accessible plain; do
  log="$work/ombrix.log"
  [ "$session" = plain ] || log="$work/ombrix-accessible.log"
  grep -o 'weekGrid.load.end trigger=weekRangeChanged.*' "$log" | /usr/bin/python3 -c '
import re, statistics, sys
rows = [dict(re.findall(r"(\w+)=(\d+)", line)) for line in sys.stdin]
if rows:
    print("week loads in the program, %s (ms, median of %d): fetch %d, commit %d, total %d" % (sys.argv[1], len(rows),
          *(statistics.median(int(r[k]) for r in rows) for k in ("fetch_ms", "commit_ms", "total_ms"))))' "$session" || true
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
kill -TERM "$app"; wait "$app" 2>/dev/null || true
