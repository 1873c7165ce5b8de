#!/usr/bin/env bash
# Runs a test program on an X display of its own:
#
#   run-with-own-display.sh PROGRAM [ARGUMENT...]
#
# Xvfb picks a free display number itself and reports it (-displayfd), so
# tests started at the same moment never share a display, as they could when
# the number was guessed from the lock files of the servers already running.
# Clients need the server's cookie (XAUTHORITY); nothing listens on TCP. The
# server is stopped afterwards and the program's exit status is passed on.
#
# The program has no session bus but those it starts itself: its address
# names nothing, so that neither libdbus nor GLib starts a bus of its own on
# this display for the program or a child of it (dbus-launch, where dbus-x11
# is installed: one with the machine's services, that lives as long as the
# display), and no bus of the caller's session is reached; nor is the
# caller's accessibility bus.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGUMENT...]" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ombrix-display.XXXXXX") || exit 1
server=""
program=""
finish() {
  [ -n "$program" ] && kill -TERM "$program" 2>/dev/null && wait "$program" 2>/dev/null
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# One random cookie, valid for whatever display number the server takes
# (a wildcard entry: family ffff, no address, no number).
export XAUTHORITY="$work/Xauthority"
cookie=$(mcookie) && : >"$XAUTHORITY" || exit 1
echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" | xauth -q -f "$XAUTHORITY" nmerge - || exit 1

# The server writes its display number into the pipe once it takes
# connections, and closes it; a server that fails to start closes it empty.
mkfifo "$work/display" || exit 1
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp -auth "$XAUTHORITY" \
  3>"$work/display" >"$work/server.log" 2>&1 &
server=$!
number=""
read -r -t 60 number <"$work/display"
case "$number" in
  '' | *[!0-9]*)
    echo "run-with-own-display: Xvfb did not start" >&2
    cat "$work/server.log" >&2
    exit 1
    ;;
esac
export DISPLAY=":$number"
# As TestSessionBus::withoutBus() leaves a sandbox without a bus.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus
unset AT_SPI_BUS_ADDRESS

"$@" &
program=$!
wait "$program"
status=$?
program=""
exit "$status"
