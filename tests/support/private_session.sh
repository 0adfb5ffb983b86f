#!/usr/bin/env bash
# Runs a test on a session bus of its own, with a runtime folder of its own: the accessibility
# bus that the session bus starts on demand puts its socket there, and tests side by side would
# otherwise share one socket path (the bus is started without a display, so its name is the same).
set -u
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 700 "$dir"
XDG_RUNTIME_DIR="$dir" dbus-run-session -- "$@"
