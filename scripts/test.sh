#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests (offscreen, plus one real X
# server started by the tests that need it).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j"$(nproc)"
# The tests turn the browser's sandbox off only when they run as root.
ctest --test-dir build --output-on-failure --timeout 600
