#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what lands where, then runs the installed
# launcher with the program replaced by a stub: the launcher must start the demo site when its
# port is free, leave a server it did not start alone, and stop the one it started when the
# program exits, passing the program's exit status on.
set -uo pipefail

cmake="${CMAKE_COMMAND:?}"
build="${TELLORA_BUILD_DIR:?}"
id="${TELLORA_APP_ID:?}"
site="${TELLORA_SITE_BIN:?}"
root="${TELLORA_SITE_ROOT:?}"

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/dest" "$cmake" --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "cmake --install failed"; }
dest="$work/dest/usr"

# Everything but the site's content, exactly.
expected="bin/tellora-brevilo
bin/tellora-site
libexec/tellora-brevilo/tellora-brevilo
share/applications/$id.desktop
share/metainfo/$id.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/$id.png"
done
expected+=$'\n'"share/icons/hicolor/scalable/apps/$id.svg"
actual=$(cd "$dest" && find . -type f -not -path './share/tellora-brevilo/site/*' | sed 's|^\./||' | sort)
diff <(sort <<<"$expected") <(echo "$actual") || fail "installed files differ from the table (< expected, > installed)"
for f in bin/tellora-brevilo bin/tellora-site libexec/tellora-brevilo/tellora-brevilo; do
  [ -x "$dest/$f" ] || fail "$f is not executable"
done

# The site: its pages, one MP3 per article listed, and none of CMake's bookkeeping.
s="$dest/share/tellora-brevilo/site"
[ -f "$s/page15tellora_menu_acc.html" ] || fail "no home page in the installed site"
articles=$(grep -c . "$s/articles.txt")
mp3s=$(cd "$s" && find Giornali -name '*.mp3' | wc -l)
[ "$articles" -gt 0 ] && [ "$articles" = "$mp3s" ] || fail "$mp3s MP3 files for $articles articles"
while read -r a; do [ -f "$s/Giornali/$a" ] || fail "missing Giornali/$a"; done <"$s/articles.txt"
leftovers=$(cd "$s" && find . -name CMakeFiles -o -name Makefile -o -name '*.cmake' -o -name '*.ninja')
[ -z "$leftovers" ] || fail "build files in the installed site: $leftovers"
echo "installed paths match"

# ---- the launcher, with a stub in the program's place -------------------------------------
launcher="$dest/bin/tellora-brevilo"

# A free port for this run (the demo's own port may be in use by the real program).
"$site" --root "$root" --port 0 >"$work/probe.log" 2>&1 &
probe=$!
for _ in $(seq 50); do grep -q listening "$work/probe.log" && break; sleep 0.1; done
port=$(sed -n 's|.*listening on http://[^:]*:\([0-9]*\).*|\1|p' "$work/probe.log")
kill "$probe"; wait "$probe" 2>/dev/null
[ -n "$port" ] || fail "no free port found"
sed -i "s/^demo_port=.*/demo_port=$port/" "$launcher"

served() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
stub="$dest/libexec/tellora-brevilo/tellora-brevilo"
cat >"$stub" <<STUB
#!/bin/bash
# Stands in for the program. Asked for its site it names the demo site, or what --site says
# ("bad" is refused with status 2); run, it notes whether the site answers and how the sandbox
# is set.
if [ "\${1:-}" = --print-site ]; then
  if [ "\${2:-}" != --site ]; then echo "http://127.0.0.1:$port"; exit 0; fi
  [ "\$3" = bad ] && { echo "tellora-brevilo: bad site" >&2; exit 2; }
  echo "\$3"; exit 0
fi
if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo served; else echo not-served; fi >"$work/stub.out"
echo "sandbox=\${QTWEBENGINE_DISABLE_SANDBOX:-unset}" >>"$work/stub.out"
echo "args=\$#" >>"$work/stub.out"
exit 3
STUB
chmod +x "$stub"

served && fail "port $port busy before the launcher ran"
"$launcher" 2>"$work/launcher.err"
status=$?
[ "$status" = 3 ] || fail "launcher returned $status, not the program's 3"
grep -qx served "$work/stub.out" || fail "the demo site was not up when the program started"
grep -qx "args=0" "$work/stub.out" || fail "the program got arguments"
if [ "$(id -u)" -eq 0 ]; then
  grep -qx "sandbox=1" "$work/stub.out" || fail "as root the sandbox must be off"
  grep -q "QTWEBENGINE_DISABLE_SANDBOX=1" "$work/launcher.err" || fail "the launcher did not say it turned the sandbox off"
else
  grep -qx "sandbox=unset" "$work/stub.out" || fail "the sandbox was turned off for a normal user"
fi
for _ in $(seq 50); do served || break; sleep 0.1; done
served && fail "the site the launcher started still runs after the program ended"
echo "launcher: started the site, ran the program, stopped the site"

# A server already there is used and left running.
"$site" --root "$root" --port "$port" >"$work/own.log" 2>&1 &
own=$!
pids+=("$own")
for _ in $(seq 50); do served && break; sleep 0.1; done
"$launcher" 2>"$work/launcher.err"
[ "$?" = 3 ] || fail "launcher with a running site did not run the program"
grep -qx served "$work/stub.out" || fail "the program did not see the running site"
kill -0 "$own" 2>/dev/null || fail "the launcher stopped a site it had not started"
grep -q "already served" "$work/launcher.err" || fail "the launcher did not say it used the running site"
kill "$own"; wait "$own" 2>/dev/null
for _ in $(seq 50); do served || break; sleep 0.1; done

# Another site: no demo site is started, and the program gets the arguments.
"$launcher" --site https://news.example.org 2>"$work/launcher.err"
[ "$?" = 3 ] || fail "launcher with another site did not run the program"
grep -qx not-served "$work/stub.out" || fail "the demo site was started for another site"
grep -qx "args=2" "$work/stub.out" || fail "the program did not get the launcher's arguments"

# A site the program refuses: its status, and the program is not started.
rm -f "$work/stub.out"
"$launcher" --site bad 2>"$work/launcher.err"
[ "$?" = 2 ] || fail "launcher with a refused site did not end with status 2"
[ ! -e "$work/stub.out" ] || fail "the program was started with a refused site"
grep -q "bad site" "$work/launcher.err" || fail "the program's message did not reach the user"
echo "PASS: installed paths, launcher with a free and with a served port, another site, a refused one"
