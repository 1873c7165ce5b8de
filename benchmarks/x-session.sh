# Sourced by the benchmark scripts that run the built `ombrix` on an X display
# of their own: starts Xvfb (1920×1080, on a display number the server picks
# itself, free of other X servers here) with openbox as its window manager,
# and stops all that was started when the script ends. Sets `work` (a
# temporary folder, removed at the end) and DISPLAY; `pids` lists what is
# stopped at the end.
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# launch_ombrix BINARY SETTINGS: runs the program with that settings file in a
# throw-away home under $work (no session bus unless `own_bus` is set), its output in
# $work/ombrix.log; sets `app` to its process id.
launch_ombrix() {
  mkdir -p "$work/home" "$work/data" "$work/config/Ombrix" "$work/runtime"
  chmod 700 "$work/runtime"
  printf '%s\n' "$2" > "$work/config/Ombrix/settings.json"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
  unset OMBRIX_HOME
  # No session bus, unless the caller started one of its own (set `own_bus`).
  [ -n "${own_bus:-}" ] || unset DBUS_SESSION_BUS_ADDRESS
  "$1" >"$work/ombrix.log" 2>&1 &
  app=$!
  pids+=($app)
}

# show_content busy|typical|still: what the screen shows while the program
# records: three terminals scrolling text side by side (every capture new in
# nearly every text row); a working screen, a code editor (geany) on the
# left two thirds and a terminal on the right, a line typed into the editor
# every half minute (`typist_pause`, 25 s after each line by default), the
# terminal scrolling a line of a listing every half second and the pointer
# moving over the editor every second; or a still page: a page of a corpus
# picture in mupdf where it is installed, else a page of text in a terminal
# filling the screen.
show_content() {
  if [ "$1" = typical ]; then
    command -v geany >/dev/null || { echo "typical content needs geany" >&2; exit 1; }
    cp /usr/include/stdio.h "$work/edited.c"
    geany --no-session --no-plugins --config "$work/geany" "$work/edited.c" >/dev/null 2>&1 &
    pids+=($!)
    local editor=""
    for _ in $(seq 100); do
      editor="$(xdotool search --onlyvisible --class geany 2>/dev/null | tail -1 || true)"
      [ -n "$editor" ] && break
      sleep 0.1
    done
    [ -n "$editor" ] || { echo "the editor did not show" >&2; exit 1; }
    xdotool windowsize "$editor" 1280 1080 windowmove "$editor" 0 0
    xterm -class TypicalTerm -fa "DejaVu Sans Mono" -fs 10 -geometry 90x70+1280+0 \
      -e bash --norc --noprofile -c 'while :; do ls -l /usr/include | while IFS= read -r line; do printf "%s\n" "$line"; sleep 0.5; done; done' &
    pids+=($!)
    # The pointer, moving over the editor's text as a hand on the mouse does.
    (
      n=0
      while :; do
        n=$(( (n + 1) % 8 ))
        xdotool mousemove $(( 200 + n * 110 )) $(( 300 + (n % 3) * 150 )) 2>/dev/null || true
        sleep 1
      done
    ) &
    pids+=($!)
    sleep 2
    # The typist: goes to the editor's end and types a line there, key by key.
    (
      n=0
      while :; do
        n=$(( n + 1 ))
        xdotool windowactivate --sync "$editor" key --clearmodifiers ctrl+End Return 2>/dev/null || true
        xdotool type --delay 90 "int value_$n = compute_next(value_$(( n - 1 )), $n); /* step $n */" 2>/dev/null || true
        sleep "${typist_pause:-25}"
      done
    ) &
    pids+=($!)
  elif [ "$1" = busy ]; then
    for n in 0 1 2; do
      xterm -class "FootprintBusy$n" -fa "DejaVu Sans Mono" -fs 10 -geometry 90x70+$(( n * 640 ))+0 \
        -e bash --norc --noprofile -c 'while :; do for f in /usr/include/*.h; do while IFS= read -r line; do printf "%s\n" "$line"; sleep 0.01; done < "$f"; done; done' &
      pids+=($!)
    done
  elif command -v mupdf >/dev/null; then
    mupdf benchmarks/data/corpus/typical-editor-1.png >/dev/null 2>&1 &
    pids+=($!)
  else
    xterm -class FootprintStill -fa "DejaVu Sans Mono" -fs 10 -geometry 270x76+0+0 -e less /usr/include/stdio.h &
    pids+=($!)
  fi
  sleep 2
}

# find_ombrix_window: waits for the window the program opens at launch and
# sets `window` to its id (empty when none showed).
find_ombrix_window() {
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name '^Ombrix$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
  done
}

# close_ombrix_window: closes that window as its close button would (the
# tray application keeps running).
close_ombrix_window() {
  [ -n "${window:-}" ] && xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null || true
}

# Resident memory (MiB) and CPU time (ms, threads that ended included) of a process.
rss_of() { awk '/^VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
cpu_ms_of() { awk '{printf "%.0f", ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
# The same with the CPU time of the child processes it has ended and collected
# (its text reading processes, the agents it ran).
cpu_with_children_ms_of() { awk '{printf "%.0f", ($14 + $15 + $16 + $17) * 1000 / '"$(getconf CLK_TCK)"'}' "/proc/$1/stat"; }
