#!/usr/bin/env bash
# Installs what the benchmark needs beyond the build's own packages: mpv, the player the bench
# reads the same articles with, beside gst-launch-1.0. Idempotent.
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/install-deps.sh" mpv
