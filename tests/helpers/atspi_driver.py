#!/usr/bin/python3
# Reads and drives the accessibility tree that a running program serves over
# AT-SPI, for tests of the whole application. It talks to the accessibility
# bus in AT_SPI_BUS_ADDRESS, the one the session bus in
# DBUS_SESSION_BUS_ADDRESS starts; the program must run with
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on that session bus.
#
#   atspi_driver.py [--app NAME] [--timeout S] tree
#   atspi_driver.py [--app NAME] [--timeout S] find NAME [ROLE]
#   atspi_driver.py [--app NAME] [--timeout S] press NAME [ROLE]
#   atspi_driver.py [--app NAME] [--timeout S] set-text NAME TEXT
#   atspi_driver.py [--app NAME] [--timeout S] text NAME [ROLE]
#   atspi_driver.py [--app NAME] [--timeout S] extents NAME [ROLE]
#   atspi_driver.py [--app NAME] [--timeout S] latency
#   atspi_driver.py [--app NAME] [--timeout S] focused [OTHER]
#   atspi_driver.py [--app NAME] [--timeout S] focus-path [OTHER]
#   atspi_driver.py [--app NAME] [--timeout S] describe NAME [ROLE]
#   atspi_driver.py [--app NAME] [--timeout S] value-changes
#   atspi_driver.py [--app NAME] [--timeout S] announcements
#   atspi_driver.py [--app NAME] [--timeout S] focus-events
#
# `tree` prints one line per node: depth, role, name and states, tab-separated.
# With --scrolled-away, `find` and `press` also take a node that is not
# showing, e.g. scrolled out of its view (Qt Quick reports such a node and a
# hidden one alike, so the test must know that its node is not hidden).
# `text` prints the text of the field named NAME.
# `find`, `press`, `set-text` and `text` look for a showing node whose name is NAME
# (and whose role is ROLE when given), retrying until the time-out; they exit 0
# on success, 1 when nothing matched, 2 on a usage error. `extents` prints the
# node's place on the screen: "x y width height". `latency` prints how many
# milliseconds the program took to answer one call (the place of its first
# window), which it can only answer from its GUI thread; it exits 1 when the
# call failed or the program was not found. With --highest-of COUNT they
# wait until COUNT such nodes show and take the one highest on the screen (of
# cards of one name, the earliest). `focused` prints the node that has the
# keyboard focus, "role\tname" (the deepest of those in the focused state),
# waiting until there is one and, with OTHER ("role\tname"), until it is
# another node than that. `focus-path` prints the same node and then, one per
# line, the nodes it lies in, up to the program's window: which sheet or page
# the keyboard is in. `describe` prints, as JSON, what a screen reader
# reads of the node beyond its name: its "description" and, for a node with
# a value (a spin box, a slider), its "value". `value-changes` prints "ready"
# once it listens, then "name\tvalue" for each change of a value the program
# announces, until the time-out. `announcements` prints "ready" once it
# listens, then "role\tname" for each notification or alert that comes to
# show, which is what a screen reader (Orca) speaks of a program's own
# accord, until the time-out. `focus-events` prints "ready" once it listens,
# then one JSON object a line for each node that takes the keyboard focus, as
# a screen reader reads it when the focus moves: its "role", "name" and
# "description", and "ancestors", the nodes it lies in up to the program's
# window, the innermost first, each with its role, name and description
# (entering an alert or a dialog, Orca reads its name and text), until the
# time-out. With --pid PID the waits end
# at once, with exit status 3, when that process (the program) has ended.
import argparse
import json
import sys
import time

import pyatspi
from gi.repository import GLib


def applications(name):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (name is None or app.name == name):
            found.append(app)
    return found


# Each node with the nodes it lies in: (application, …, node).
def walk_paths(node, above=()):
    path = above + (node,)
    yield path
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk_paths(child, path)


def walk(node, depth=0):
    for path in walk_paths(node):
        yield depth + len(path) - 1, path[-1]


def states_of(node):
    try:
        states = node.getState()
        return [pyatspi.stateToString(s) for s in states.getStates()]
    except Exception:
        return []


def matches(node, name, role):
    try:
        if node.name != name and not (PREFIX and (node.name or "").startswith(name)):
            return False
        if role and node.getRoleName() != role:
            return False
    except Exception:
        return False
    states = states_of(node)
    return SCROLLED_AWAY or "showing" in states


SCROLLED_AWAY = False


# Names are matched by their start (a text whose end changes).
PREFIX = False


LAST = False


HIGHEST_OF = None


PROGRAM = None


class ProgramEnded(Exception):
    pass


def program_running(pid):
    # A process that has ended but is not yet reaped by its parent is a zombie
    # ("Z"), or on its way to being removed ("X").
    try:
        with open("/proc/%d/stat" % pid) as stat:
            state = stat.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def check_program():
    if PROGRAM is not None and not program_running(PROGRAM):
        raise ProgramEnded()


def top_of(node):
    try:
        x, y, _, _ = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (y, x)
    except Exception:
        return None


def highest(nodes):
    placed = [(top_of(node), i) for i, node in enumerate(nodes)]
    placed = [(place, i) for place, i in placed if place is not None]
    if len(placed) < HIGHEST_OF:
        return None
    return nodes[min(placed)[1]]


def find(app_name, name, role, timeout):
    deadline = time.monotonic() + timeout
    while True:
        check_program()
        found = []
        for app in applications(app_name):
            for _, node in walk(app):
                if matches(node, name, role):
                    found.append(node)
                    if not LAST and HIGHEST_OF is None:
                        return node
        if HIGHEST_OF is not None:
            node = highest(found)
            if node is not None:
                return node
        elif found:
            return found[-1]
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def press(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        action = None
    if action is not None and action.nActions > 0:
        names = [action.getName(i) for i in range(action.nActions)]
        for preferred in ("press", "Press", "click", "activate", "toggle", "Toggle"):
            if preferred in names:
                return action.doAction(names.index(preferred))
        # Focusing is not pressing: a node that offers only that (a Qt Quick
        # menu item) is clicked instead.
        others = [i for i, name in enumerate(names) if name not in ("SetFocus", "setFocus")]
        if others:
            return action.doAction(others[0])
    # Without an action that presses it, a click in the middle of the node.
    component = node.queryComponent()
    x, y, w, h = component.getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, pyatspi.MOUSE_B1C)
    return True


# Hands the program's events of that type to `handle` until the time-out,
# after printing "ready" once it listens.
def listen(app_name, event_type, handle, timeout):
    from gi.repository import GLib

    def heard(event):
        try:
            if event.host_application.name == app_name:
                handle(event)
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(heard, event_type)
    GLib.timeout_add(int(timeout * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default="Ombrix")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--scrolled-away", action="store_true")
    # Of several matching nodes the last in the tree: the one on top, as in a
    # sheet over the page it was opened from.
    parser.add_argument("--last", action="store_true")
    parser.add_argument("--prefix", action="store_true")
    parser.add_argument("--highest-of", type=int)
    # The program's process: waiting stops when it has ended.
    parser.add_argument("--pid", type=int)
    parser.add_argument("command")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    global SCROLLED_AWAY, LAST, HIGHEST_OF, PROGRAM, PREFIX
    SCROLLED_AWAY = args.scrolled_away
    PREFIX = args.prefix
    LAST = args.last
    HIGHEST_OF = args.highest_of
    PROGRAM = args.pid
    try:
        return run(args)
    except ProgramEnded:
        print("atspi_driver: the program (pid %d) has ended" % PROGRAM, file=sys.stderr)
        return 3


def run(args):
    app_name = args.app or None
    if args.command == "tree":
        deadline = time.monotonic() + args.timeout
        check_program()
        apps = applications(app_name)
        while not apps and time.monotonic() < deadline:
            time.sleep(0.2)
            check_program()
            apps = applications(app_name)
        for app in apps:
            for depth, node in walk(app):
                try:
                    print("%d\t%s\t%s\t%s" % (depth, node.getRoleName(), node.name, ",".join(states_of(node))))
                except Exception:
                    pass
        return 0 if apps else 1

    if args.command in ("find", "press", "extents") and 1 <= len(args.arguments) <= 2:
        role = args.arguments[1] if len(args.arguments) == 2 else None
        node = find(app_name, args.arguments[0], role, args.timeout)
        if node is None:
            return 1
        if args.command == "press":
            try:
                press(node)
            except GLib.GError as error:
                # The program took the press and ended (a Quit) before its
                # answer left: the press was made; what it did, the test
                # reads from the program's end.
                if "disconnected from message bus without replying" not in str(error):
                    raise
                print("the program ended before it answered the press", file=sys.stderr)
        if args.command == "extents":
            x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print("%d %d %d %d" % (x, y, w, h))
        return 0

    if args.command == "describe" and 1 <= len(args.arguments) <= 2:
        role = args.arguments[1] if len(args.arguments) == 2 else None
        node = find(app_name, args.arguments[0], role, args.timeout)
        if node is None:
            return 1
        details = {"description": node.description or ""}
        try:
            details["value"] = node.queryValue().currentValue
        except NotImplementedError:
            pass
        print(json.dumps(details))
        return 0

    if args.command == "value-changes" and not args.arguments:
        def changed(event):
            print("%s\t%g" % (event.source.name, event.source.queryValue().currentValue), flush=True)

        listen(app_name, "object:property-change:accessible-value", changed, args.timeout)
        return 0

    if args.command == "announcements" and not args.arguments:
        def shown(event):
            role = event.source.getRoleName()
            if event.detail1 and role in ("notification", "alert"):
                print("%s\t%s" % (role, event.source.name), flush=True)

        # A screen reader also follows the names that change, which keeps
        # its cache of them current (the program sends name changes only
        # to a listener that asks for them): a node shown again under a new
        # name is read by that name, not the one read before.
        pyatspi.Registry.registerEventListener(lambda event: None, "object:property-change:accessible-name")
        listen(app_name, "object:state-changed:showing", shown, args.timeout)
        return 0

    if args.command == "focus-events" and not args.arguments:
        def read(node):
            try:
                return {"role": node.getRoleName(), "name": node.name or "", "description": node.description or ""}
            except Exception:
                return None

        def focused(event):
            if not event.detail1:
                return
            reading = read(event.source)
            if reading is None:
                return
            ancestors = []
            node = event.source
            while True:
                try:
                    node = node.parent
                    if node is None or node.getRoleName() == "application":
                        break
                except Exception:
                    break
                above = read(node)
                if above is not None:
                    ancestors.append(above)
            reading["ancestors"] = ancestors
            print(json.dumps(reading), flush=True)

        listen(app_name, "object:state-changed:focused", focused, args.timeout)
        return 0

    if args.command == "set-text" and len(args.arguments) == 2:
        node = find(app_name, args.arguments[0], None, args.timeout)
        if node is None:
            return 1
        text = node.queryEditableText()
        text.setTextContents(args.arguments[1])
        return 0

    if args.command == "text" and 1 <= len(args.arguments) <= 2:
        role = args.arguments[1] if len(args.arguments) == 2 else None
        node = find(app_name, args.arguments[0], role, args.timeout)
        if node is None:
            return 1
        text = node.queryText()
        sys.stdout.write(text.getText(0, text.characterCount))
        return 0

    if args.command in ("focused", "focus-path") and len(args.arguments) <= 1:
        other = args.arguments[0] if args.arguments else None
        deadline = time.monotonic() + args.timeout
        # The focus is where it settled: the same node in two walks in a row.
        # A walk is no snapshot, and a node that is going away (the control
        # that had the keyboard, as its page goes) can still read as focused,
        # nameless, in one of them.
        seen = None
        while True:
            check_program()
            current = None
            path = []
            for app in applications(app_name):
                for focused_path in walk_paths(app):
                    node = focused_path[-1]
                    if "focused" in states_of(node):
                        try:
                            current = "%s\t%s" % (node.getRoleName(), node.name)
                            path = focused_path
                        except Exception:
                            pass
            above = []
            for node in reversed(path[1:-1]):
                try:
                    above.append("%s\t%s" % (node.getRoleName(), node.name))
                except Exception:
                    pass
            reading = (current, above)
            settled = current is not None and reading == seen
            seen = reading
            if settled and current != other:
                print(current)
                if args.command == "focus-path":
                    for line in above:
                        print(line)
                return 0
            if time.monotonic() >= deadline:
                return 1
            time.sleep(0.1)

    if args.command == "latency" and not args.arguments:
        apps = applications(app_name)
        if not apps or apps[0].childCount < 1:
            return 1
        component = apps[0].getChildAtIndex(0).queryComponent()
        started = time.monotonic()
        try:
            component.getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            print("%d" % int((time.monotonic() - started) * 1000))
            return 1
        print("%d" % int((time.monotonic() - started) * 1000))
        return 0

    print("usage: atspi_driver.py [options] tree|find|press|set-text|text|extents|latency|focused|focus-path|describe|value-changes|announcements|focus-events ...",
          file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
