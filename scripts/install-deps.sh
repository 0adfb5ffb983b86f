#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program, the demo site, the tests and the
# maintainer tools need, by role. Idempotent: does nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  # build: compiler, CMake, Qt 6 (Widgets, WebEngine, WebChannel, D-Bus) and GStreamer headers
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev
  libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev

  # run: the browser's helper process, GStreamer's playback and MP3/HTTP/sound-output plugins,
  # the MP3 decoder the program prefers (avdec_mp3, from libav), TLS for https sites, and the
  # fonts the window's fonts fall back to
  libqt6webenginecore6-bin
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav glib-networking
  fonts-dejavu-core fonts-liberation2

  # demo site: its server (cpp-httplib) and the spoken articles (espeak-ng, then lame)
  libcpp-httplib-dev espeak-ng lame

  # tests: a private X server and a real pointer, a private session bus (MPRIS), the menu entry
  # and metainfo validators
  xvfb xauth xdotool
  dbus-daemon
  # tests: the accessibility bus and a client of it (what a screen reader reads the window through)
  at-spi2-core python3-pyatspi
  # tests: the real screen reader, and the speech it talks through (what it would say is read
  # from its log)
  orca speech-dispatcher speech-dispatcher-espeak-ng libglib2.0-bin
  # tests: a private sound server with a null sink, and its recorder (the reading speed is heard)
  pulseaudio pulseaudio-utils
  desktop-file-utils appstream

  # tools: the Debian package (dpkg-shlibdeps), the benchmark's plain player (gst-launch-1.0),
  # pictures and screenshots (ImageMagick, rsvg-convert for the SVG icon), the main window's
  # definition generator (python3)
  dpkg-dev gstreamer1.0-tools imagemagick librsvg2-bin python3
)
# Callers with needs of their own (the benchmark) name further packages as arguments.
PACKAGES+=("$@")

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
