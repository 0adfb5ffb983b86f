#!/usr/bin/env bash
# Starts the real program on a real X server (Xvfb) against the demo site, as a user would:
# the window must appear at the top-left corner with its designed client size, load the home
# page from the site, come to the front when the program is started a second time (which ends
# at once, with status 0, and says that a site it was given is not read), and close when
# "Uscita" is clicked with the pointer.
set -uo pipefail

app="${TELLORA_APP_BIN:?}"
site="${TELLORA_SITE_BIN:?}"
root="${TELLORA_SITE_ROOT:?}"
origin="${TELLORA_SITE_ORIGIN:?}"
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
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$work/app.log" 2>/dev/null | tail -20; exit 1; }

# The program talks to the origin it was built with; serve the demo site there when it is ours.
check_log=0
if [[ "$origin" =~ ^http://127\.0\.0\.1:([0-9]+)$ ]]; then
  "$site" --root "$root" --port "${BASH_REMATCH[1]}" >"$work/site.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do grep -q "listening" "$work/site.log" && break; sleep 0.1; done
  if grep -q "listening" "$work/site.log"; then check_log=1; else echo "note: port busy, not following the site log"; fi
fi

# The server takes a display number it finds free and says which once it accepts connections:
# tests side by side never share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -d '[:space:]' < "$work/display")"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu"
unset QT_QPA_PLATFORM
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

wid=""
for _ in $(seq 200); do
  wid=$(xdotool search --onlyvisible --name "TELLORA Brevilo" 2>/dev/null | head -n 1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no window appeared"

geometry=$(xdotool getwindowgeometry "$wid")
echo "$geometry"
echo "$geometry" | grep -q "Position: 0,0" || fail "window not at 0,0"
echo "$geometry" | grep -q "Geometry: 979x771" || fail "client area is not 979x771"

if [ "$check_log" = 1 ]; then
  for _ in $(seq 200); do grep -q "GET /page15tellora_menu_acc.html 200" "$work/site.log" && break; sleep 0.1; done
  grep -q "GET /page15tellora_menu_acc.html 200" "$work/site.log" || fail "the home page was not requested"
  echo "home page requested"
fi

# A second start: the guide (F1) has the keyboard, then the running window gets it back, and no
# second window opens.
xdotool windowfocus "$wid"
sleep 0.3
xdotool key F1
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" != "$wid" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" != "$wid" ] || fail "the guide did not take the keyboard"
timeout 30 "$app" --site http://127.0.0.1:9 >"$work/second.out" 2>"$work/second.err"
status=$?
[ "$status" = 0 ] || { cat "$work/second.err"; fail "a second start ended with status $status"; }
grep -q "already running, reading .*: its window is brought to the front; http://127.0.0.1:9 (from --site) is not read" \
  "$work/second.err" || { cat "$work/second.err"; fail "the second start did not say the site it was given is not read"; }
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$wid" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$wid" ] || fail "the running window did not come to the front"
windows=$(xdotool search --onlyvisible --name "TELLORA Brevilo" | wc -l)
[ "$windows" = 1 ] || fail "$windows windows named TELLORA Brevilo"
echo "a second start brought the running window to the front and ended"

# "Uscita" at 770,70 (64x30) in the top panel: click its middle.
xdotool mousemove 802 85 click 1
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end on Uscita"
wait "$app_pid"
echo "PASS: window at 0,0, 979x771, home page loaded, one program at a time, Uscita ends the program"
