#!/usr/bin/env bash
# Renders the start window, the main window (both languages; MCH on the
# type 30 board and DirectWay on the type 18 board) and the burst-format
# windows into docs/screenshots/,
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
  # The burst-format windows, each in its mode.
  shot --window uw --lang "$lang" --out "$out/uw-options-$lang.png" -sn 1001 -m tdma-sw
  shot --window idirect --lang "$lang" --out "$out/idirect-evolution-$lang.png" -sn 1001 -m idirect
  shot --window atdma --lang "$lang" --out "$out/atdma-$lang.png" -sn 1001 -m atdma
  # The spectrum of channel 1 on the scene's QPSK carrier.
  shot --window spectrum --lang "$lang" --out "$out/spectrum-$lang.png" --tune 1005000,2000 -sn 1001 -m tdma
  # The whole band with the markers around the scene's QPSK burst carrier.
  shot --window panorama --lang "$lang" --out "$out/panorama-$lang.png" -sn 1001 -m tdma
  # The waterfalls: under the spectrum of channel 1 on the burst carrier, under the panorama.
  shot --window spectrum --lang "$lang" --out "$out/waterfall-spectrum-$lang.png" --tune 990000,2000 --waterfall -sn 1001 -m tdma
  shot --window panorama --lang "$lang" --out "$out/waterfall-panorama-$lang.png" --waterfall -sn 1001 -m tdma
  # The burst list of channel 1 on the scene's DirectWay bursts, one burst chosen.
  shot --window bursts --lang "$lang" --out "$out/bursts-$lang.png" --tune 990000,1000 -sn 1002 -m tdma-dw
  # The constellation of channel 1 locked on the scene's QPSK carrier.
  shot --window vector --lang "$lang" --out "$out/vector-$lang.png" --tune 1005000,2000 -sn 1001 -m tdma
  # The console synchronising itself over loopback (and a second client that does not answer).
  shot --window sync --lang "$lang" --out "$out/sync-server-$lang.png" -sn 1001 -m tdma
  shot --window syncclient --lang "$lang" --out "$out/sync-client-$lang.png" -sn 1001 -m tdma
  shot --window syncprogress --lang "$lang" --out "$out/sync-progress-$lang.png" -sn 1001 -m tdma
  # The options window, page "Other".
  shot --window options --lang "$lang" --out "$out/options-$lang.png" -sn 1001 -m tdma
  # Channel 1 on the scene's A-TDMA carrier (981000 kHz, 500 kHz): its burst length found.
  shot --window histogram --lang "$lang" --out "$out/histogram-$lang.png" --tune 981000,500 -sn 1001 -m atdma
done
ls -1 "$out"
