#!/usr/bin/env bash
# The packages by role: the README's "Run it" command installs what building and running the
# program and its demo site need, and none of the test tools; every role's packages are in the
# full set the tests install; no package is in two roles. The demo site's log of requests goes to
# the file the README names, not to the program's console.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/scripts/install-deps.sh"
fail() { echo "FAIL: $*"; exit 1; }

# The install step exactly as scripts/run.sh runs it, asked only to print.
line=$(grep -E '^bash scripts/install-deps\.sh' "$here/scripts/run.sh") || fail "run.sh does not call install-deps.sh"
read -r -a words <<<"$line"
runs=$(cd "$here" && bash "${words[1]}" --print "${words[@]:2}") || fail "$line --print failed"
echo "run.sh installs: $(echo $runs)"
for p in orca speech-dispatcher xdotool xvfb pulseaudio appstream desktop-file-utils imagemagick dpkg-dev \
         python3-pyatspi at-spi2-core gstreamer1.0-tools; do
  grep -qx "$p" <<<"$runs" && fail "run.sh installs the test or maintainer tool $p"
done
for p in qt6-webengine-dev libqt6webenginecore6-bin gstreamer1.0-plugins-good espeak-ng lame \
         libcpp-httplib-dev qt6-translations-l10n; do
  grep -qx "$p" <<<"$runs" || fail "run.sh does not install $p, which building or running needs"
done

all=$(bash "$deps" --print)
for role in build run site test tools; do
  mine=$(bash "$deps" --print "$role")
  [ -n "$mine" ] || fail "the role $role has no packages"
  while read -r p; do
    grep -qx "$p" <<<"$all" || fail "$p ($role) is not in the full set"
  done <<<"$mine"
done
dup=$(sort <<<"$all" | uniq -d)
[ -z "$dup" ] || fail "in two roles: $dup"

# The site's log: the file run.sh writes is the one the README names.
log=$(grep -oE 'SITE_LOG=[^ ]+' "$here/scripts/run.sh" | head -n 1 | cut -d= -f2)
[ -n "$log" ] || fail "run.sh names no file for the site's log"
grep -q './build/tellora-site >"\$SITE_LOG" 2>&1 &' "$here/scripts/run.sh" || fail "run.sh does not send the site's output to $log"
grep -qF "$log" "$here/README.md" || fail "the README does not name $log"
echo "PASS: run.sh installs $(wc -l <<<"$runs") packages, none of the test tools; the site's log goes to $log"
