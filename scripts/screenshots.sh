#!/usr/bin/env bash
# Renders the start window and the main window (both languages; MCH on the
# type 30 board and DirectWay on the type 18 board) into docs/screenshots/,
# with the offscreen platform and the board simulator.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target ardyn-screenshot ardyn_board_libraries >/dev/null
out=docs/screenshots
mkdir -p "$out"
shot() { QT_QPA_PLATFORM=offscreen build/bin/ardyn-screenshot "$@" 2>/dev/null; }
for lang in ru en; do
  shot --window start --lang "$lang" --out "$out/start-$lang.png"
  # Channel 1 locked on the scene's QPSK carrier (1005000 kHz, 2000 kHz).
  shot --window main --lang "$lang" --out "$out/main-mch-e3-$lang.png" --tune 1005000,2000 -sn 1001 -m tdma
  shot --window main --lang "$lang" --out "$out/main-dw-e-$lang.png" -sn 1002 -m tdma-dw
  # Channel 1 recording I/Q 16 bit into a file.
  shot --window main --lang "$lang" --out "$out/record-$lang.png" --tune 1005000,2000 --record -sn 1001 -m tdma
done
ls -1 "$out"
