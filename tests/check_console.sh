#!/usr/bin/env bash
# What a user who starts the program from a terminal sees there: the real program on a real X
# server (Xvfb) against the demo site, a newspaper opened with a click, two titles passed over
# with the pointer and one of them clicked, both articles read with "Leggi tutto", then "Uscita".
# Everything it prints (its own messages, Qt's, and the browser engine's helper processes') must be
# on the list of lines allowed below: real warnings about this machine, nothing else.
set -uo pipefail

app="${TELLORA_APP_BIN:?}"
site="${TELLORA_SITE_BIN:?}"
root="${TELLORA_SITE_ROOT:?}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$work/app.log" 2>/dev/null; exit 1; }

# A port of our own, so other tests can run beside this one.
port=""
for _ in $(seq 20); do
  p=$((20000 + RANDOM % 20000))
  "$site" --root "$root" --port "$p" >"$work/site.log" 2>&1 &
  sp=$!
  for _ in $(seq 30); do grep -q "listening" "$work/site.log" && break; kill -0 "$sp" 2>/dev/null || break; sleep 0.1; done
  if grep -q "listening" "$work/site.log"; then port=$p; pids+=($sp); break; fi
  kill "$sp" 2>/dev/null; wait "$sp" 2>/dev/null
done
[ -n "$port" ] || fail "the demo site did not start"

# The server takes a display number it finds free and says which once it accepts connections:
# tests side by side never share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

# As the user starts it: no flags for the browser engine, no logging rules. Settings of its own,
# which keep the place read, so the reading can be seen to have got to the second article.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM QTWEBENGINE_CHROMIUM_FLAGS QT_LOGGING_RULES QT_LOGGING_CONF GST_DEBUG
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME/tellora"
printf '[General]\nrestore=true\n' >"$XDG_CONFIG_HOME/tellora/tellora-brevilo.conf"
"$app" --site "http://127.0.0.1:$port" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wid=""
for _ in $(seq 200); do
  wid=$(xdotool search --onlyvisible --name "TELLORA Brevilo" 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window appeared"
waitlog() { for _ in $(seq 150); do grep -q "$1" "$work/site.log" && return 0; sleep 0.1; done; return 1; }
waitlog "GET /css/tellora.css" || fail "the home page did not load"
sleep 1

# The menu's second newspaper, "Il Corriere Tellorese"; then down across its first two titles
# from the page's margin, slowly enough for each move to count; then a click on the first one.
xdotool mousemove 150 326 click 1
waitlog "GET /testate/corrieretellorese.html" || fail "the newspaper was not opened"
sleep 2
xdotool mousemove 5 230
for y in $(seq 230 6 312); do xdotool mousemove 60 "$y"; sleep 0.1; done
for _ in $(seq 100); do [ "$(grep -c 'GET /Giornali/' "$work/site.log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c 'GET /Giornali/' "$work/site.log")" -ge 2 ] || fail "passing over two titles did not pick them"
xdotool mousemove 60 247 click 1
sleep 1

# "Leggi tutto" (top right), then the two articles (a few seconds each), then "Uscita". The kept
# place says when the second one is being read.
placefile="$XDG_DATA_HOME/tellora/tellora-brevilo/place.json"
xdotool mousemove 903 21 click 1
for _ in $(seq 300); do grep -q '"current": "corrieretellorese/art02.mp3"' "$placefile" 2>/dev/null && break; sleep 0.1; done
grep -q '"current": "corrieretellorese/art02.mp3"' "$placefile" 2>/dev/null || fail "the reading did not get to the second article: $(cat "$placefile" 2>/dev/null)"
sleep 8
xdotool mousemove 802 85 click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Uscita"
wait "$app_pid"

# Allowed: what the machine really lacks here (a runtime folder, a sound device as root without
# a session), and the sandbox being off as root.
allowed=(
  "^QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '.*'$"
  "^Sandboxing disabled by user\.$"
  "^tellora\.sound: No sound device found: playback continues silently\.$"
)
unexpected=$(grep -v -E "$(IFS='|'; echo "${allowed[*]}")" "$work/app.log")
if [ -n "$unexpected" ]; then
  echo "FAIL: lines that are not on the list:"
  echo "$unexpected"
  echo "--- program output"
  cat "$work/app.log"
  exit 1
fi
echo "--- program output"
cat "$work/app.log"
echo "PASS: a start, a pick, a click on a title and a reading of two articles print only the lines allowed"
