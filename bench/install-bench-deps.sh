#!/usr/bin/env bash
# Installs what the benchmark needs beyond the build's own packages: mpv, the player the bench
# reads the same articles with, beside gst-launch-1.0; a private PulseAudio sound server and its
# command-line tools (pactl), on which the idle bench counts streams and the server's CPU.
# Idempotent.
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/install-deps.sh" mpv pulseaudio pulseaudio-utils
