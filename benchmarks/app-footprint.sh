#!/usr/bin/env bash
# What the whole application costs while it records: runs the built `ombrix`
# on a 1920×1080 Xvfb display with openbox, recording every 10 s, its window
# closed as a person leaves it (the tray application), while the screen shows
# busy content (three terminals scrolling text) or a still page of the corpus.
# Prints its resident memory while recording and after recording stops, its
# CPU time per capture (the whole process, idle work included) and its CPU
# time per minute once it no longer records.
#
#   benchmarks/app-footprint.sh [busy|still] [minutes]
#
# With FOOTPRINT_PROFILE=file, `perf record` samples the process (call
# graphs) while it records; read it with `perf report -i file`.
#
# Needs: xvfb openbox xterm xdotool and a build (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
content="${1:-busy}"; [ "$content" = typical ] && content=still
minutes="${2:-3}"
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }

. benchmarks/x-session.sh

show_content "$content"

launch_ombrix "$binary" '{"didOnboard": true, "isRecording": true, "screenshotIntervalSeconds": 10}'

rss() { rss_of "$app"; }
cpu_ms() { cpu_ms_of "$app"; }
captures() { sqlite3 "$work/data/Ombrix/chunks.sqlite" "SELECT COUNT(*) FROM screenshots" 2>/dev/null || echo 0; }

# The window opens at launch; close it as its close button would.
find_ombrix_window
echo "window shown: RSS $(rss) MiB"
close_ombrix_window
# Start-up work settles, and the segment's encoder has taken all the
# pictures it keeps (its first four captures): what a new segment costs once
# every 10 minutes is left out of the per-capture figure (bench_segment_writer
# shows it).
sleep 45
start_cpu="$(cpu_ms)"; start_captures="$(captures)"; start="$(date +%s)"
peak=0
end=$(( start + minutes * 60 ))
if [ -n "${FOOTPRINT_PROFILE:-}" ]; then
  perf record -q -F 997 -g -p "$app" -o "$FOOTPRINT_PROFILE" -- sleep $(( minutes * 60 )) >/dev/null 2>&1 &
  pids+=($!)
fi
while [ "$(date +%s)" -lt "$end" ]; do
  r="$(rss)"; [ "$r" -gt "$peak" ] && peak="$r"
  sleep 5
done
now_cpu="$(cpu_ms)"; now_captures="$(captures)"; elapsed=$(( $(date +%s) - start ))
taken=$(( now_captures - start_captures ))
echo "recording $content content for ${elapsed} s: $taken captures"
echo "  RSS while recording: $(rss) MiB (peak $peak MiB)"
if [ "$taken" -gt 0 ]; then
  awk -v c=$(( now_cpu - start_cpu )) -v n="$taken" -v s="$elapsed" \
    'BEGIN {printf "  CPU: %.0f ms per capture, %.2f %% of one core\n", c / n, c / (s * 10)}'
fi
"$binary" ombrix://stop >/dev/null 2>&1 || true
sleep 15
echo "  RSS 15 s after recording stopped: $(rss) MiB"
idle_cpu="$(cpu_ms)"; sleep 60
echo "  CPU while not recording: $(( $(cpu_ms) - idle_cpu )) ms per minute"
grep -E '^(RssAnon|RssFile|RssShmem)' "/proc/$app/status" | tr -s ' \t' ' ' | sed 's/^/  /'
kill -TERM "$app"; wait "$app" 2>/dev/null || true
