#!/usr/bin/env bash
# Records the benchmark corpus of real screen content: frames of Debian
# applications on a 1920×1080 Xvfb display with the openbox window manager,
# grabbed by the recorder's own capturer and saved as lossless PNG files under
# benchmarks/data/corpus/. The benchmarks replay them by the timeline in
# benchmarks/data/corpus/timeline.txt.
#
#   typical-*.png  a working hour: a code editor, a web page, a terminal and a
#                  document, mostly still, with bursts of typing, scrolling and
#                  page turns
#   busy-*.png     three terminals scrolling text side by side, one grab per
#                  second (every grab differs from the one before in nearly
#                  every text row)
#
# Needs: xvfb openbox xterm xdotool geany mupdf dillo zlib1g-dev
# shared-mime-info (the applications and the files they show) and a build
# (./scripts/build.sh) for build/benchmarks/corpus_grab.
#
#   benchmarks/data/record-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
grab_tool="${CORPUS_GRAB:-$PWD/build/benchmarks/corpus_grab}"
out="$PWD/benchmarks/data/corpus"
[ -x "$grab_tool" ] || { echo "build corpus_grab first (./scripts/build.sh)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home: no configuration of this machine's user reaches the picture.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# A display number the server picks itself, free of other X servers here.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox &
pids+=($!)
sleep 1

rm -f "$out"/*.png
mkdir -p "$out"
grab() { "$grab_tool" "$out/$1.png"; }
settle() { sleep "${1:-1.5}"; }
# The newest window of a class, once it is mapped.
window_of() {
  local id=""
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -1 || true)"
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
maximize() { xdotool windowactivate --sync "$1" key --clearmodifiers super+Up 2>/dev/null || true
             xdotool windowsize "$1" 1920 1080 windowmove "$1" 0 0; }
# Typed into the focused window (events sent to a window are ignored by GTK).
type_slowly() { xdotool windowactivate --sync "$1"; xdotool type --delay 60 "$2"; }

# Code editor: a C source file from zlib's examples, a line typed in bursts,
# then a page further down.
cp /usr/share/doc/zlib1g-dev/examples/zpipe.c "$work/zpipe.c"
geany --no-session --no-plugins --config "$work/geany" "$work/zpipe.c" >/dev/null 2>&1 &
pids+=($!)
editor="$(window_of geany)"
maximize "$editor"; settle 3
xdotool windowactivate --sync "$editor" key ctrl+End; settle
grab typical-editor-1
xdotool key Return; type_slowly "$editor" "/* compress or decompress "; settle 0.5
grab typical-editor-2
type_slowly "$editor" "from stdin to stdout */"; settle 0.5
grab typical-editor-3
xdotool key ctrl+Home Page_Down Page_Down Return Up; settle
grab typical-editor-4
type_slowly "$editor" "    int level = Z_DEFAULT_COMPRESSION;"; settle 0.5
grab typical-editor-5

# A web page: Geany's manual in a light browser, scrolled once.
dillo /usr/share/doc/geany/html/index.html >/dev/null 2>&1 &
pids+=($!)
browser="$(window_of dillo)"
maximize "$browser"; settle 4
grab typical-browser-1
xdotool windowactivate --sync "$browser" key Page_Down Page_Down; settle 2
grab typical-browser-2

# A terminal: a prompt, then a directory listing.
xterm -class CorpusTerm -fa "DejaVu Sans Mono" -fs 11 -geometry 200x60 -e bash --norc --noprofile &
pids+=($!)
terminal="$(window_of CorpusTerm)"
maximize "$terminal"; settle 2
grab typical-terminal-1
xdotool windowactivate --sync "$terminal"
type_slowly "$terminal" "ls -l /usr/share/doc/geany /usr/share/doc/zlib1g-dev/examples"; xdotool key Return; settle
grab typical-terminal-2

# A document: the shared MIME-info specification, first page, then the next.
mupdf /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf >/dev/null 2>&1 &
pids+=($!)
document="$(window_of mupdf)"
maximize "$document"; settle 3
grab typical-document-1
xdotool windowactivate --sync "$document" key space; settle 2
grab typical-document-2

# Busy: three terminals side by side printing source files line by line.
for n in 0 1 2; do
  xterm -class "CorpusBusy$n" -fa "DejaVu Sans Mono" -fs 10 -geometry 90x70 \
    -e bash --norc --noprofile -c 'while :; do for f in /usr/include/*.h; do while IFS= read -r line; do printf "%s\n" "$line"; sleep 0.01; done < "$f"; done; done' &
  pids+=($!)
  w="$(window_of "CorpusBusy$n")"
  xdotool windowsize "$w" 640 1080 windowmove "$w" $(( n * 640 )) 0
done
settle 3
for i in $(seq -w 1 8); do
  grab "busy-$i"
  sleep 1
done
ls -l "$out"
