#!/usr/bin/env bash
# An agent's edit while the agent bridge is flooded, in the built `ombrix` on
# an Xvfb display with openbox, not recording, agent edits on: COUNT silent
# connections of the same user (1,000 by default) are held open by as many
# threads, each waiting in a blocking connect() while the bridge's queue is
# full and connecting again as soon as the bridge closes it
# (tests/programs/socket_peer block); then `ombrix-agent create-category`
# runs RUNS times, one after the other, each timed from its start to its
# end, with what it answered. Min / median / max at the end, with the load
# average before and after.
#
#   benchmarks/bridge-flood.sh [count] [runs]     (1000 and 5 by default)
#
# OMBRIX_BINARY and OMBRIX_AGENT_BINARY name another build. Needs: xvfb
# openbox and a build (./scripts/build.sh ombrix ombrix-agent socket_peer).
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-1000}"
runs="${2:-5}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
agent="${OMBRIX_AGENT_BINARY:-$PWD/build/ombrix-agent}"
peer="$PWD/build/tests/programs/socket_peer"
for program in "$binary" "$agent" "$peer"; do
  [ -x "$program" ] || { echo "build $program first (./scripts/build.sh)" >&2; exit 1; }
done
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before="$(load)"

. benchmarks/x-session.sh
launch_ombrix "$binary" '{"didOnboard": true, "isRecording": false, "agentEditsEnabled": true}'
socket="$work/runtime/ombrix/agent.sock"
for _ in $(seq 600); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { echo "no agent bridge socket" >&2; cat "$work/ombrix.log" >&2; exit 1; }
sleep 5

# The peer ends with its standard input: a pipe this script holds open.
mkfifo "$work/hold"
"$peer" block "$socket" "$count" <"$work/hold" >"$work/peer" 2>&1 &
pids+=($!)
exec 7>"$work/hold"
for _ in $(seq 600); do grep -q '^blocking' "$work/peer" && break; sleep 0.1; done
grep -q '^blocking' "$work/peer" || { echo "the flood did not start" >&2; cat "$work/peer" >&2; exit 1; }
sleep 2

echo "$count waiting connections (load average $load_before)"
: >"$work/times"
for run in $(seq "$runs"); do
  start=$(date +%s%N)
  code=0
  "$agent" create-category --name "Flood $run" >"$work/out" 2>&1 || code=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  answer="$(tr -d '\n' <"$work/out" | sed 's/  */ /g' | cut -c1-160)"
  echo "$ms $code" >>"$work/times"
  printf '  run %d: %6d ms, exit %d: %s\n' "$run" "$ms" "$code" "$answer"
done
/usr/bin/python3 -c '
import statistics, sys
values = sorted(float(line.split()[0]) for line in open(sys.argv[1]) if line.strip())
done = sum(1 for line in open(sys.argv[1]) if line.split()[1:] == ["0"])
print("min / median / max %.0f / %.0f / %.0f ms, %d of %d done" % (values[0], statistics.median(values), values[-1], done, len(values)))' "$work/times"
echo "load average: $load_before → $(load)"
kill -TERM "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
