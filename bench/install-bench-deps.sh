#!/usr/bin/env bash
# Installs what the benchmark needs beyond the build's own packages (scripts/install-deps.sh):
# mpv, the player the bench reads the same articles with, beside gst-launch-1.0.
# Idempotent: does nothing when everything is already there.
set -euo pipefail

PACKAGES=(mpv)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-bench-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
