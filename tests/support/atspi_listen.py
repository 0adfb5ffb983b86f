#!/usr/bin/python3
# Listens on the accessibility bus (AT-SPI, what Orca reads) to the application named in argv[1]:
# prints "ready" once listening, then one JSON line per name change, per object shown and per
# playlist change it sends, until one carries argv[2] or argv[3] seconds pass; then one line with the tree's lists
# and their entries, and ends.
import json
import sys

import pyatspi
from gi.repository import GLib

app_name, until, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])


def out(obj):
    print(json.dumps(obj), flush=True)


def ours(acc):
    try:
        return acc.getApplication().name == app_name
    except Exception:
        return False


def on_event(e):
    if not ours(e.source):
        return
    if e.type.startswith("object:state-changed:showing") and not e.detail1:
        return  # what hides itself says nothing
    # A name change carries the new name: the source's name, asked now, may already be a later one.
    name = e.any_data if isinstance(e.any_data, str) else (e.source.name or "")
    out({"event": e.type, "role": e.source.getRoleName(), "name": name,
         "description": e.source.description or ""})
    if until in name:
        GLib.timeout_add(0, finish)


def lists():
    found = {}
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != app_name:
            continue
        stack = [app]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if acc.getRoleName() == "list":
                found[acc.name] = [c.name for c in acc if c is not None]
            if acc.getRoleName() not in ("document web", "internal frame"):
                stack.extend(acc)
    return found


def finish():
    out({"lists": lists()})
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_event, "object:property-change:accessible-name",
                                       "object:children-changed", "object:state-changed:showing")
GLib.timeout_add(int(seconds * 1000), finish)
# Walk the tree once before saying ready: the application makes the accessible objects of its
# widgets when they are first asked for, and a list nobody has asked for yet tells nobody of its
# new entries.
GLib.timeout_add(0, lambda: lists() is None or out({"ready": True}) or False)
pyatspi.Registry.start()
