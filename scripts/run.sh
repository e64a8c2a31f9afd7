#!/usr/bin/env bash
# Builds the console and starts it: installs missing dependencies, configures
# the release preset, builds with two jobs and runs build/bin/ardyn-console
# with the given launch parameters. Without a board it runs on the board
# simulator, whose boards the start window lists.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ardyn-console

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display. Run the console in a virtual one:" >&2
  echo "  sudo apt-get install xvfb && xvfb-run -a scripts/run.sh $*" >&2
  exit 1
fi
exec build/bin/ardyn-console "$@"
