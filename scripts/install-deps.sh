#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, by role. Idempotent: does nothing when
# everything asked for is already there.
#
#   bash scripts/install-deps.sh                  every role (what the tests and CI need)
#   bash scripts/install-deps.sh build run site   only those roles (what running the program needs)
#   bash scripts/install-deps.sh --print ROLE...  print the packages of those roles, install nothing
#
# Roles: build, run, site, test, tools. Any other argument is one more package to install (the
# benchmark names its own that way).
set -euo pipefail

# build: compiler, CMake, Qt 6 (Widgets, WebEngine, WebChannel, D-Bus) and GStreamer headers
build=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev
  libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
)
# run: the browser's helper process, GStreamer's playback and MP3/HTTP/sound-output plugins, the
# MP3 decoder the program prefers (avdec_mp3, from libav), TLS for https sites, the fonts the
# window's fonts fall back to, and Qt's own texts in Italian (menus, dialogs, key names)
run=(
  libqt6webenginecore6-bin
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav glib-networking
  fonts-dejavu-core fonts-liberation2
  qt6-translations-l10n
)
# site: the demo site's server (cpp-httplib) and its spoken articles (espeak-ng, then lame)
site=(
  libcpp-httplib-dev espeak-ng lame
)
# test: a private X server and a real pointer, a private session bus (MPRIS), the accessibility
# bus and a client of it, the real screen reader and the speech it talks through (what it would
# say is read from its log), a private sound server with a null sink and its recorder, and the
# menu entry's and metainfo's validators
test=(
  xvfb xauth xdotool
  dbus-daemon
  at-spi2-core python3-pyatspi
  orca speech-dispatcher speech-dispatcher-espeak-ng libglib2.0-bin
  pulseaudio pulseaudio-utils
  desktop-file-utils appstream
)
# tools: the Debian package (dpkg-shlibdeps), the benchmark's plain player (gst-launch-1.0),
# pictures and screenshots (ImageMagick, rsvg-convert for the SVG icon), the main window's
# definition generator (python3)
tools=(
  dpkg-dev gstreamer1.0-tools imagemagick librsvg2-bin python3
)

print=0
roles=()
extra=()
for a in "$@"; do
  case "$a" in
    --print) print=1 ;;
    build|run|site|test|tools) roles+=("$a") ;;
    *) extra+=("$a") ;;
  esac
done
[ ${#roles[@]} -eq 0 ] && roles=(build run site test tools)

PACKAGES=()
for role in "${roles[@]}"; do
  declare -n list="$role"
  PACKAGES+=("${list[@]}")
done
PACKAGES+=("${extra[@]}")

if [ "$print" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
