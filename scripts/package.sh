#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds the program, the demo site and its
# server in build-package/ (no tests, no benchmark) and runs cpack -G DEB there.
# Install the result with: apt-get install ./build-package/tellora-brevilo_<version>_<arch>.deb
# Extra arguments go to CMake (for instance -DTELLORA_SITE_ORIGIN=https://news.example.org).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build run site tools
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DTELLORA_BUILD_TESTS=OFF -DTELLORA_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB)
ls -1 "$PWD"/build-package/*.deb
