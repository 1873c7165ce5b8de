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
# throw-away home under $work (no session bus), its output in
# $work/ombrix.log; sets `app` to its process id.
launch_ombrix() {
  mkdir -p "$work/home" "$work/data" "$work/config/Ombrix" "$work/runtime"
  chmod 700 "$work/runtime"
  printf '%s\n' "$2" > "$work/config/Ombrix/settings.json"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  export QT_QPA_PLATFORM=xcb QTWEBENGINE_DISABLE_SANDBOX=1
  unset OMBRIX_HOME DBUS_SESSION_BUS_ADDRESS
  "$1" >"$work/ombrix.log" 2>&1 &
  app=$!
  pids+=($app)
}
