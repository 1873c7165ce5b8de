#!/usr/bin/env bash
# What recording costs beside a reference recorder: the built `ombrix`
# (default settings, 1080 lines, a capture every 10 s, its window closed as a
# person leaves it) and `ffmpeg -f x11grab` grabbing the same 1920×1080 Xvfb
# screen every 10 s and coding it with the segment writer's x264 settings
# (preset superfast, zero latency, one thread, one reference, qcomp 1,
# subme 0, no weighted prediction, CRF 24, a key frame every 10 frames, one
# fragment per frame), both drawing the pointer, in one run, first on a
# still page, then on typical content (an editor with a line typed every half
# minute beside a terminal that prints now and then, the pointer moving every
# 7 s), then on busy content (three terminals
# scrolling text). For each, prints the CPU time per capture, the resident
# memory (RSS and PSS), the bytes per recorded hour and the ratios
# ombrix / ffmpeg, with the load average before and after, and ombrix's
# largest mappings.
#
#   benchmarks/recording-vs-ffmpeg.sh [minutes] [still|typical|busy ...]
#
# RUNS=N repeats each content N times and ends with the minimum, median and
# maximum of the ratios; with OMBRIX_BEFORE=PATH that build records too, in
# the same minutes, on a display of its own beside an ffmpeg of its own.
#
# Needs: xvfb openbox xterm xdotool ffmpeg sqlite3 geany and a build
# (./scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${OMBRIX_BINARY:-$PWD/build/ombrix}"
[ -x "$binary" ] || { echo "build ombrix first (./scripts/build.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

if [ "${1:-}" != --one ]; then
  minutes="${1:-3}"
  shift || true
  contents=("$@")
  [ ${#contents[@]} -gt 0 ] || contents=(still typical busy)
  runs="${RUNS:-1}"
  builds=("$binary")
  [ -n "${OMBRIX_BEFORE:-}" ] && builds+=("$OMBRIX_BEFORE")
  results="$(mktemp -d)"
  trap 'rm -rf "$results"' EXIT
  for content in "${contents[@]}"; do
    for run in $(seq "$runs"); do
      jobs=()
      for b in "${!builds[@]}"; do
        OMBRIX_BINARY="${builds[$b]}" "$0" --one "$content" "$minutes" >"$results/out.$b" 2>&1 &
        jobs+=($!)
      done
      for job in "${jobs[@]}"; do wait "$job" || true; done
      for b in "${!builds[@]}"; do
        [ ${#builds[@]} -gt 1 ] && echo "${builds[$b]}, run $run:"
        grep -v '^ratios ' "$results/out.$b" || true
        grep '^ratios ' "$results/out.$b" | cut -d' ' -f2- >>"$results/ratios.$content.$b" || true
      done
    done
    [ "$runs" -gt 1 ] || continue
    for b in "${!builds[@]}"; do
      # "cpu-ratio bytes-ratio ombrix-ms ffmpeg-ms ombrix-MB ffmpeg-MB" per run.
      awk -v name="${builds[$b]}" -v content="$content" '
        { for (i = 1; i <= 6; ++i) v[i, NR] = $i }
        END {
          for (i = 1; i <= 6; ++i) {
            n = 0; for (r = 1; r <= NR; ++r) s[++n] = v[i, r]
            for (x = 1; x <= n; ++x) for (y = x + 1; y <= n; ++y) if (s[y] < s[x]) { t = s[x]; s[x] = s[y]; s[y] = t }
            lo[i] = s[1]; mid[i] = s[int((n + 1) / 2)]; hi[i] = s[n]
          }
          printf "%s content, %d runs, min / median / max (%s)\n", content, NR, name
          printf "  CPU per capture: ombrix %s / %s / %s ms, ffmpeg %s / %s / %s ms, ratio %s / %s / %s\n", lo[3], mid[3], hi[3], lo[4], mid[4], hi[4], lo[1], mid[1], hi[1]
          printf "  MB per hour: ombrix %s / %s / %s, ffmpeg %s / %s / %s, ratio %s / %s / %s\n", lo[5], mid[5], hi[5], lo[6], mid[6], hi[6], lo[2], mid[2], hi[2]
        }' "$results/ratios.$content.$b"
    done
  done
  exit 0
fi

# One content, on an X display of its own.
content="$2"
minutes="$3"
. benchmarks/x-session.sh
show_content "$content"
# The pointer shows in both recordings; in typical content it moves now and
# then over the editor and the terminal, as a person's does.
if [ "$content" = typical ]; then
  (
    while :; do
      for spot in "400 300" "900 700" "1500 250" "650 950" "1750 800" "200 600"; do
        xdotool mousemove $spot 2>/dev/null || true
        sleep 7
      done
    done
  ) &
  pids+=($!)
fi

load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before="$(load)"
launch_ombrix "$binary" '{"didOnboard": true, "isRecording": true, "screenshotIntervalSeconds": 10}'
find_ombrix_window
close_ombrix_window

pss_of() { awk '/^Pss:/ {printf "%.0f", $2 / 1024}' "/proc/$1/smaps_rollup"; }
ombrix_captures() { sqlite3 "$work/data/Ombrix/chunks.sqlite" "SELECT COUNT(*) FROM screenshots" 2>/dev/null || echo 0; }
ffmpeg_captures() { { grep '^frame=' "$work/ffmpeg.progress" 2>/dev/null || echo frame=0; } | tail -1 | cut -d= -f2; }
ombrix_bytes() { du -sb "$work/data/Ombrix/recordings" 2>/dev/null | cut -f1 || echo 0; }
ffmpeg_bytes() { stat -c %s "$work/ffmpeg.mp4" 2>/dev/null || echo 0; }

# ffmpeg starts just after the program has stored a capture, so that both
# grab the screen at nearly the same moments: busy content is new at every
# capture, and grabbed at other moments its bytes differed by a few per cent
# from run to run.
stored="$(ombrix_captures)"
for _ in $(seq 400); do [ "$(ombrix_captures)" -gt "$stored" ] && break; sleep 0.05; done

ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 1 -framerate 1/10 -video_size 1920x1080 -i "$DISPLAY" \
  -c:v libx264 -preset superfast -tune zerolatency -threads 1 -crf 24 -pix_fmt yuv420p -bf 0 \
  -x264-params keyint=10:min-keyint=1:scenecut=0:ref=1:qcomp=1.0:subme=0:weightp=0 \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 \
  -movflags empty_moov+default_base_moof -frag_duration 1 -flush_packets 1 -progress "$work/ffmpeg.progress" \
  -f mp4 "$work/ffmpeg.mp4" 2>"$work/ffmpeg.log" &
ffmpeg_pid=$!
pids+=($ffmpeg_pid)

# Start-up work settles and both encoders hold all the pictures they keep.
sleep 45
start="$(date +%s)"
o_cpu0="$(cpu_ms_of "$app")"; f_cpu0="$(cpu_ms_of "$ffmpeg_pid")"
o_n0="$(ombrix_captures)"; f_n0="$(ffmpeg_captures)"
o_b0="$(ombrix_bytes)"; f_b0="$(ffmpeg_bytes)"
o_peak=0; f_peak=0
end=$(( start + minutes * 60 ))
while [ "$(date +%s)" -lt "$end" ]; do
  r="$(rss_of "$app")"; [ "$r" -gt "$o_peak" ] && o_peak="$r"
  r="$(rss_of "$ffmpeg_pid")"; [ "$r" -gt "$f_peak" ] && f_peak="$r"
  sleep 5
done
elapsed=$(( $(date +%s) - start ))
o_cpu=$(( $(cpu_ms_of "$app") - o_cpu0 )); f_cpu=$(( $(cpu_ms_of "$ffmpeg_pid") - f_cpu0 ))
o_n=$(( $(ombrix_captures) - o_n0 )); f_n=$(( $(ffmpeg_captures) - f_n0 ))
o_b=$(( $(ombrix_bytes) - o_b0 )); f_b=$(( $(ffmpeg_bytes) - f_b0 ))
o_rss="$(rss_of "$app")"; f_rss="$(rss_of "$ffmpeg_pid")"
o_pss="$(pss_of "$app")"; f_pss="$(pss_of "$ffmpeg_pid")"

echo "$content content, ${elapsed} s, window closed (load average $load_before → $(load))"
awk -v on="$o_n" -v fn="$f_n" -v oc="$o_cpu" -v fc="$f_cpu" -v ob="$o_b" -v fb="$f_b" -v s="$elapsed" \
    -v orss="$o_rss" -v frss="$f_rss" -v opss="$o_pss" -v fpss="$f_pss" -v opk="$o_peak" -v fpk="$f_peak" '
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  function row(label, a, b, format) { printf "  %-28s " format " " format " %8.2f\n", label, a, b, ratio(a, b) }
  BEGIN {
    printf "  %-28s %12s %12s %8s\n", "", "ombrix", "ffmpeg", "ratio"
    row("captures", on, fn, "%12d")
    row("CPU per capture (ms)", ratio(oc, on), ratio(fc, fn), "%12.1f")
    row("CPU (% of one core)", oc / (s * 10), fc / (s * 10), "%12.3f")
    row("RSS (MiB)", orss, frss, "%12d")
    row("peak RSS (MiB)", opk, fpk, "%12d")
    row("PSS (MiB)", opss, fpss, "%12d")
    row("MB per hour", ob * 3600 / s / 1e6, fb * 3600 / s / 1e6, "%12.2f")
  }'
awk -v on="$o_n" -v fn="$f_n" -v oc="$o_cpu" -v fc="$f_cpu" -v ob="$o_b" -v fb="$f_b" -v s="$elapsed" '
  function ratio(a, b) { return b > 0 ? a / b : 0 }
  BEGIN { printf "ratios %.3f %.3f %.1f %.1f %.2f %.2f\n", ratio(ratio(oc, on), ratio(fc, fn)), ratio(ob, fb),
          ratio(oc, on), ratio(fc, fn), ob * 3600 / s / 1e6, fb * 3600 / s / 1e6 }'
grep -E '^(RssAnon|RssFile|RssShmem)' "/proc/$app/status" | tr -s ' \t' ' ' | sed 's/^/  ombrix /'
# Where ombrix's resident memory is: the largest mappings by RSS (MiB), with
# each file's pages summed over its mappings. The last step reads all that
# `sort` writes (`head` would leave early, and the SIGPIPE `sort` then gets
# would end this script under pipefail).
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $NF : "[anonymous]"; sub(/.*\//, "", name); next }
     /^Rss:/ { rss[name] += $2 }
     END { for (n in rss) printf "%.1f %s\n", rss[n] / 1024, n }' "/proc/$app/smaps" |
  sort -rn | awk 'NR <= 12 { printf "  ombrix %6.1f MiB %s\n", $1, $2 }'
kill -TERM "$app" "$ffmpeg_pid" 2>/dev/null || true
wait "$app" 2>/dev/null || true
