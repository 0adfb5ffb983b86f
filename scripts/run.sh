#!/usr/bin/env bash
# Installs what is missing for building and running (not the test tools), builds, starts the demo
# news site on loopback and runs the program on it. The site server's log of requests goes to
# build/tellora-site.log, not to the program's console; the server stops when the program exits.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build run site
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)" --target tellora-brevilo tellora-site site_content

cleanup() {
  [ -n "${SITE_PID:-}" ] && kill "$SITE_PID" 2>/dev/null || true
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

SITE_LOG=build/tellora-site.log
./build/tellora-site >"$SITE_LOG" 2>&1 &
SITE_PID=$!
for _ in $(seq 50); do
  grep -q "listening" "$SITE_LOG" 2>/dev/null && break
  kill -0 "$SITE_PID" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$SITE_PID" 2>/dev/null; then
  echo "run: the demo site's port is taken; using whatever already serves it there" >&2
  SITE_PID=""
else
  echo "run: the demo site's requests are logged in $SITE_LOG" >&2
fi

# Chromium refuses to start as root with its sandbox on; only then is it turned off.
if [ "$(id -u)" -eq 0 ]; then
  echo "run: running as root, so the browser's sandbox is turned off (QTWEBENGINE_DISABLE_SANDBOX=1)" >&2
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# No display (a server, a container): start a virtual one so the window has somewhere to live.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # The virtual display is a test tool elsewhere; here it is installed only when it is needed.
  bash scripts/install-deps.sh run xvfb
  for n in $(seq 90 99); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      echo "run: no display; the window is on the virtual display $DISPLAY" >&2
      echo "run: look at it with: import -display $DISPLAY -window root shot.png" \
        "(ImageMagick: bash scripts/install-deps.sh tools)" >&2
      sleep 1
      break
    fi
  done
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
fi

./build/tellora-brevilo
