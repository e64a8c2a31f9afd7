#!/usr/bin/env bash
# Builds everything and runs every test: installs missing dependencies,
# configures the release preset, builds with two jobs and runs ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
