#!/usr/bin/env bash
# Builds the Debian packages from the release build, unpacks them into a
# temporary root and checks what a station would install: lintian finds no
# error, each package has its copyright and changelog, the desktop entry,
# the AppStream metainfo and the manual pages validate, and the unpacked
# console runs unattended and offscreen on the unpacked simulator, opens the
# board and ends with exit code 0 on SIGTERM.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

rm -f "$build"/*.deb
log="$PWD/$build/cpack.log"
if ! (cd "$build" && cpack -G DEB >"$log" 2>&1); then
  cat "$log" >&2
  exit 1
fi
root=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$root"' EXIT
for deb in "$build"/ardyn-console_*.deb "$build"/ardyn-board-simulator_*.deb; do
  dpkg-deb -x "$deb" "$root"
done

# Debian's checks of the packages themselves: no error may stand.
lintian_out=$(lintian --tag-display-limit 0 "$build"/ardyn-console_*.deb "$build"/ardyn-board-simulator_*.deb 2>&1 || true)
if printf '%s\n' "$lintian_out" | grep -q '^E: '; then
  echo "package test: lintian found errors:" >&2
  printf '%s\n' "$lintian_out" | grep '^E: ' >&2
  exit 1
fi
for package in ardyn-console ardyn-board-simulator; do
  test -f "$root/usr/share/doc/$package/copyright"
  test -f "$root/usr/share/doc/$package/changelog.gz"
done

desktop-file-validate "$root/usr/share/applications/org.ardyn.console.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ardyn.console.metainfo.xml" >/dev/null
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "package test: $page: $warnings" >&2
    exit 1
  fi
done
for tool in ardyn-ctl ardyn-receive tarvo-cat; do
  test -x "$root/usr/bin/$tool"
done
# The console carries no run path: the system's search (a station's real
# board libraries) comes before the simulator's private folder.
if readelf -d "$root/usr/bin/ardyn-console" | grep -qE 'RPATH|RUNPATH'; then
  echo "package test: ardyn-console has a run path" >&2
  exit 1
fi

data="$root/data"
mkdir -p "$data"
env -u LD_LIBRARY_PATH -u ARDYN_SIM_CONFIG -u ARDYN_REMOTE_SOCKET \
  QT_QPA_PLATFORM=offscreen ARDYN_UNATTENDED=1 ARDYN_DATA_DIR="$data" \
  ARDYN_DRIVER_CONF="$root/etc/ardyn/kvbus.conf" ARDYN_SIM_TRACE="$data/trace.jsonl" \
  ARDYN_MESSAGE_LOG="$data/messages.jsonl" \
  "$root/usr/bin/ardyn-console" -sn 1001 -m tdma >"$data/out.txt" 2>&1 &
pid=$!
# Initialised: the demodulator reset, the last step of the opening.
for _ in $(seq 1 300); do
  grep -q '"fn":"resetDem"' "$data/trace.jsonl" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '"fn":"resetDem"' "$data/trace.jsonl" 2>/dev/null; then
  echo "package test: the unpacked console did not open the board" >&2
  cat "$data/out.txt" "$data/messages.jsonl" >&2 2>/dev/null || true
  exit 1
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" -ne 0 ]; then
  echo "package test: the console ended with $status on SIGTERM" >&2
  exit 1
fi
if [ -s "$data/messages.jsonl" ]; then
  echo "package test: the console showed messages:" >&2
  cat "$data/messages.jsonl" >&2
  exit 1
fi
echo "package test: $(basename "$build"/ardyn-console_*.deb) and $(basename "$build"/ardyn-board-simulator_*.deb) pass"
