#!/usr/bin/env bash
# Builds everything and runs every test: installs missing dependencies,
# configures the release preset, builds with two jobs and runs ctest, then
# builds the Debian packages and checks them unpacked (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
ctest --preset release
scripts/package-test.sh build
