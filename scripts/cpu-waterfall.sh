#!/usr/bin/env bash
# The console's CPU use on a 7600 kHz channel: idle (no display open), with
# the spectrum open and its waterfall at 25 lines/s off and on. Each run
# starts the built console on the simulator under a virtual display, opens
# the spectrum (F7) unless idle and reads the console's CPU time from /proc
# over 30 s: the whole process, and without the simulator's own threads
# (the simulator runs inside the console's process and makes the IQ
# samples only while a display wants them; a board makes them itself).
#   scripts/cpu-waterfall.sh [seconds]
# ARDYN_CPU_DISPLAY chooses the virtual display's number (default :71),
# ARDYN_CPU_PERF=1 records each run with perf into $TMPDIR/perf-<run>.data.
# Needs: a built tree (build/) and, beyond the test dependencies, a virtual
# display and a key sender: sudo apt-get install xvfb xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
display=${ARDYN_CPU_DISPLAY:-:71}
Xvfb $display -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

# The CPU ticks of the simulator's own threads (named ardynsim-*), which
# stand in for the board's hardware: the board makes its samples itself.
simulatorTicks() {
    local sum=0 t
    for t in /proc/$1/task/*; do
        case $(cat "$t/comm" 2>/dev/null) in
        ardynsim-*) sum=$((sum + $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null || echo 0))) ;;
        esac
    done
    echo $sum
}

run() {
    local waterfall=$1 dir open=F7
    if [ "$waterfall" = idle ]; then
        open=
        waterfall=false
    fi
    dir=$(mktemp -d)
    printf '<?xml version="1.0"?>\n<ARDYN><Options><Language>1</Language></Options></ARDYN>\n' >"$dir/Config.xml"
    printf '<?xml version="1.0"?>\n<ARDYN><Options><SpectrumWaterfall>%s</SpectrumWaterfall><WaterfallRate>25</WaterfallRate></Options></ARDYN>\n' \
        "$waterfall" >"$dir/Config0.xml"
    (cd "$dir" && DISPLAY=$display ARDYN_DATA_DIR=$dir/ ARDYN_DRIVER_CONF=$root/build/bin/kvbus.conf ARDYN_SIM_TRACE=$dir/trace.jsonl \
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
    [ -n "$open" ] && DISPLAY=$display xdotool key $open
    sleep 5
    local tick t0 t1 name perf=
    name=$([ -n "$open" ] && echo "spectrum, waterfall $waterfall" || echo "idle (no display)")
    if [ "${ARDYN_CPU_PERF:-0}" = 1 ]; then
        perf record -g -p $pid -o "${TMPDIR:-/tmp}/perf-${open:-idle}-$waterfall.data" -- sleep "$seconds" >/dev/null 2>&1 &
        perf=$!
    fi
    tick=$(getconf CLK_TCK)
    local s0 s1
    t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
    s0=$(simulatorTicks $pid)
    sleep "$seconds"
    t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
    s1=$(simulatorTicks $pid)
    [ -n "$perf" ] && wait $perf
    echo "$name: $(awk -v a="$t0" -v b="$t1" -v c="$s0" -v d="$s1" -v t="$tick" -v s="$seconds" \
        'BEGIN { printf "%.1f %% of one core; without the simulator'"'"'s threads %.1f %%", (b - a) / t / s * 100, (b - a - (d - c)) / t / s * 100 }')"
    kill $pid
    wait $pid 2>/dev/null || true
    # What the simulated board delivered of the IQ channel's buffers (a
    # generator held up by a busy machine makes fewer, and the displays
    # then have less to do).
    grep '"fn":"DmaDelivery"' "$dir/trace.jsonl" 2>/dev/null | grep '"dma":1,' | tail -1 |
        sed -E 's/.*"due":([0-9]+),"made":([0-9]+).*/  IQ buffers made \2 of \1 due/' || true
    rm -rf "$dir"
}

run idle
run false
run true
