#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests (offscreen, plus one real X
# server started by the tests that need it).
#
#   bash scripts/test.sh              the normal build in build/
#   bash scripts/test.sh --sanitize   the same suite built with AddressSanitizer and
#                                     UndefinedBehaviorSanitizer, in build-sanitize/
# Further arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi

bash scripts/install-deps.sh

# The tests start their own servers, X displays and sound servers on free ports and numbers, so
# they run side by side: one per core, at most 8 (each browser test holds a few hundred MB).
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

if [ "$sanitize" -eq 0 ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build build -j"$(nproc)"
  # The tests turn the browser's sandbox off only when they run as root.
  ctest --test-dir build --output-on-failure --timeout 600 -j"$jobs"
  exit 0
fi

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELLORA_SANITIZE=ON \
  -DTELLORA_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-sanitize -j"$(nproc)"
# The sanitizers' options are set per test (tests/CMakeLists.txt): a finding fails its test.
ctest --test-dir build-sanitize --output-on-failure --timeout 900 -j"$jobs"
