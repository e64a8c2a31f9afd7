#!/usr/bin/env bash
# Builds the Debian packages: installs missing dependencies, builds the
# release preset and runs cpack. The packages land in build/:
#   ardyn-console_<version>_<arch>.deb          the console and its tools
#   ardyn-board-simulator_<version>_<arch>.deb  the simulated boards (not on a station with a board)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
rm -f build/*.deb
(cd build && cpack -G DEB)
ls build/*.deb
