#!/usr/bin/python3
# Looks at one application on the accessibility bus (AT-SPI, what a screen reader reads):
#   atspi_watch.py events APP SECONDS  prints "ready" once listening, then after SECONDS one JSON
#                                      line: how many events APP sent, by type and source, and
#                                      the value of each scroll bar it shows, before and after
#   atspi_watch.py page APP            one JSON line: the child count of each "document web"
#                                      (a browser page) of APP
import collections
import json
import sys

import pyatspi
from gi.repository import GLib


def ours(acc, app):
    try:
        return acc.getApplication().name == app
    except Exception:
        return False


def bar_values(app):
    """The value of each scroll bar APP shows (the progress bar is one), by its name."""
    values = {}
    for acc in objects(app):
        try:
            if acc.getRoleName() == 'scroll bar' and acc.getState().contains(pyatspi.STATE_SHOWING):
                values[acc.name or '?'] = acc.queryValue().currentValue
        except Exception:
            pass
    return values


def objects(app):
    for a in pyatspi.Registry.getDesktop(0):
        if a is None or a.name != app:
            continue
        stack = [a]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            yield acc
            if acc.getRoleName() != 'document web':
                stack.extend(acc)


def events(app, seconds):
    counts = collections.Counter()
    before = {}
    listening = []  # counting from "ready" on: the window is SECONDS long, not a bit more

    def on_event(e):
        if not listening or not ours(e.source, app):
            return
        try:
            name = e.source.name or ''
        except Exception:
            name = '?'
        counts[(e.type, name[:40])] += 1

    for kind in ('object:', 'window:', 'focus:'):
        pyatspi.Registry.registerEventListener(on_event, kind)

    def finish():
        listening.clear()
        by = [[t, n, c] for (t, n), c in counts.most_common()]
        print(json.dumps({'total': sum(counts.values()), 'by': by, 'bars_before': before,
                          'bars_after': bar_values(app)}), flush=True)
        pyatspi.Registry.stop()
        return False

    def ready():
        before.update(bar_values(app))
        listening.append(True)
        print('ready', flush=True)
        GLib.timeout_add(int(seconds * 1000), finish)
        return False

    GLib.timeout_add(0, ready)
    pyatspi.Registry.start()


def page(app):
    found = [acc.childCount for acc in objects(app) if acc.getRoleName() == 'document web']
    print(json.dumps({'documents': found}), flush=True)


if __name__ == '__main__':
    if sys.argv[1] == 'events':
        events(sys.argv[2], float(sys.argv[3]))
    else:
        page(sys.argv[2])
