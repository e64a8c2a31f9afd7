#!/usr/bin/env bash
# The console's CPU use with the spectrum open on a 7600 kHz channel, its
# waterfall at 25 lines/s on and off: each run starts the built console on
# the simulator under a virtual display, opens the spectrum (F7) and reads
# the console's CPU time from /proc over 30 s.
#   scripts/cpu-waterfall.sh [seconds]
# Needs: a built tree (build/) and, beyond the test dependencies, a virtual
# display and a key sender: sudo apt-get install xvfb xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
display=:71
Xvfb $display -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

run() {
    local waterfall=$1 dir
    dir=$(mktemp -d)
    printf '<?xml version="1.0"?>\n<ARDYN><Options><Language>1</Language></Options></ARDYN>\n' >"$dir/Config.xml"
    printf '<?xml version="1.0"?>\n<ARDYN><Options><SpectrumWaterfall>%s</SpectrumWaterfall><WaterfallRate>25</WaterfallRate></Options></ARDYN>\n' \
        "$waterfall" >"$dir/Config0.xml"
    (cd "$dir" && DISPLAY=$display ARDYN_DATA_DIR=$dir/ ARDYN_DRIVER_CONF=$root/build/bin/kvbus.conf \
        exec "$root/build/bin/ardyn-console" -sn 1001 -m tdma --remote >"$dir/console.log" 2>&1) &
    local pid=$!
    sleep 6
    local socket=$dir/ardyn-console-1001.sock
    "$root/build/bin/ardyn-ctl" --socket "$socket" set 1 carrier 1005000 >/dev/null
    "$root/build/bin/ardyn-ctl" --socket "$socket" set 1 clock 7600 >/dev/null
    local window
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid $pid --name ARDYN | head -1)
    DISPLAY=$display xdotool windowfocus "$window"
    sleep 0.5
    DISPLAY=$display xdotool key F7
    sleep 5
    local tick t0 t1
    tick=$(getconf CLK_TCK)
    t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
    sleep "$seconds"
    t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
    echo "waterfall $waterfall: $(awk -v a="$t0" -v b="$t1" -v t="$tick" -v s="$seconds" \
        'BEGIN { printf "%.1f", (b - a) / t / s * 100 }') % of one core"
    kill $pid
    wait $pid 2>/dev/null || true
    rm -rf "$dir"
}

run false
run true
