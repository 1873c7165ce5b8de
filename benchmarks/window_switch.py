#!/usr/bin/python3
# Times a switch in the running program from outside, through its
# accessibility tree (AT-SPI on the session bus in DBUS_SESSION_BUS_ADDRESS;
# the program runs with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1):
#
#   window_switch.py [--all] PRESS_NAME PREFIX [PREFIX...]
#
# presses the showing node named PRESS_NAME, then listens to the program's
# accessibility events (a node added, showing, or renamed) for showing nodes
# whose names start with one of the PREFIXes and were not showing before the
# press. It prints, in ms from the press: the first such node showing; with
# --all, the last one that showed before two seconds passed without another
# (else "-"); and the moment the program's GUI thread next answered a call
# after the first (the frame with it is drawn by then: the program draws on
# its GUI thread). Exits 1 when nothing showed within 30 s.
import os
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "helpers"))
from atspi_driver import press, walk  # noqa: E402


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Ombrix":
            return app
    return None


def main():
    args = sys.argv[1:]
    settle = bool(args) and args[0] == "--all"
    if settle:
        args = args[1:]
    if len(args) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    press_name, prefixes = args[0], args[1:]
    app = program()
    if app is None:
        print("the program is not on the bus", file=sys.stderr)
        return 1
    button = next((n for _, n in walk(app) if n.name == press_name and showing(n)), None)
    if button is None:
        print("nothing named %r shows" % press_name, file=sys.stderr)
        return 1
    wanted = lambda name: any(name.startswith(prefix) for prefix in prefixes)
    # What already shows before the press does not count.
    before = {node.name for _, node in walk(app) if wanted(node.name or "") and showing(node)}
    seen = set()
    times = {"start": 0.0, "first": None, "last": None, "answered": None}
    stopped = []
    quiet = [None]

    def stop():
        if not stopped:
            stopped.append(True)
            pyatspi.Registry.stop()

    def check(node, name=None):
        if name is None:
            try:
                name = node.name or ""
            except Exception:
                return
        if name in seen or name in before or not wanted(name) or not showing(node):
            return
        seen.add(name)
        now = time.monotonic()
        if times["first"] is None:
            times["first"] = now
            # One call only the GUI thread answers.
            app.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            times["answered"] = time.monotonic()
        times["last"] = now
        if not settle:
            stop()
            return
        if quiet[0] is not None:
            GLib.source_remove(quiet[0])
        quiet[0] = GLib.timeout_add(2000, give_up)

    def on_event(event):
        # A rename carries the new name: other names are passed over without
        # asking the program (each call waits for its GUI thread, which is
        # busy drawing the switch).
        if event.type.startswith("object:property-change:accessible-name") and isinstance(event.any_data, str):
            check(event.source, event.any_data)
            return
        check(event.source)
        if event.type.startswith("object:children-changed") and isinstance(event.any_data, pyatspi.Accessible):
            check(event.any_data)

    # A new node, a node that shows, or one whose name changed (a card kept
    # and given another card's data).
    pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing", "object:children-changed",
                                           "object:property-change:accessible-name")

    def go():
        times["start"] = time.monotonic()
        press(button)
        return False

    def give_up():
        quiet[0] = None
        stop()
        return False

    GLib.idle_add(go)
    GLib.timeout_add(30000, give_up)
    pyatspi.Registry.start()
    if times["first"] is None:
        print("not shown: %s" % ", ".join(prefixes), file=sys.stderr)
        return 1
    ms = lambda t: "%.0f" % ((t - times["start"]) * 1000)
    print(ms(times["first"]), ms(times["last"]) if settle else "-", ms(times["answered"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
