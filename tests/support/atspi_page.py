#!/usr/bin/python3
# Reads the page of the application named in argv[1] as a screen reader finds it on the
# accessibility bus (AT-SPI): once the page has come, one JSON line with the web document's name
# and its links and headings in page order. Then, for each further argument, clicks the link of
# that name through the X server (at the place the tree gives for it) and prints the page it leads
# to the same way. Ends with status 1 if a page does not come within 30 s.
import json
import subprocess
import sys
import time

import pyatspi

app_name, follow = sys.argv[1], sys.argv[2:]


def document():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != app_name:
            continue
        stack = [app]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            if acc.getRoleName() == "document web":
                return acc
            stack.extend(acc)
    return None


def contents(doc):
    found = {"links": [], "headings": [], "linkObjects": []}

    def walk(acc):
        role = acc.getRoleName()
        if role == "link":
            found["links"].append(acc.name)
            found["linkObjects"].append(acc)
        elif role == "heading":
            found["headings"].append(acc.name)
        for child in acc:
            if child is not None:
                walk(child)

    walk(doc)
    return found


def page_after(previous):
    """The page once it differs from `previous` (a document name) and has stayed the same for
    half a second: the tree fills in while the page loads."""
    deadline = time.monotonic() + 30
    last = None
    while time.monotonic() < deadline:
        try:
            doc = document()
            seen = (doc.name, contents(doc)) if doc is not None else None
        except Exception:  # an object that went away while it was read
            seen = None
        if seen and seen[0] != previous and seen[1]["links"]:
            key = (seen[0], seen[1]["links"], seen[1]["headings"])
            if last and last[0] == key:
                return seen
            last = (key, seen)
        else:
            last = None
        time.sleep(0.5)
    return None


def out(page):
    name, found = page
    print(json.dumps({"document": name, "links": found["links"], "headings": found["headings"]}), flush=True)


page = page_after(None)
if page is None:
    sys.exit(1)
out(page)
for link in follow:
    targets = [o for o, n in zip(page[1]["linkObjects"], page[1]["links"]) if n == link]
    if not targets:
        print(json.dumps({"error": "no link named " + link}), flush=True)
        sys.exit(1)
    # The page's links offer no action but taking the focus (Qt WebEngine's "SetFocus"), and
    # that focus is the page's own, not the window's: the link is clicked where it is shown.
    box = targets[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)
    page = page_after(page[0])
    if page is None:
        sys.exit(1)
    out(page)
