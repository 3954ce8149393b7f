#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh profile and lets it check itself
# (the agreement of a fresh profile, the connect screen after accepting it, the tabs
# shell after skipping it, the first chart's painted canvas, ping, the cache
# database, a grid window opened from the menu sharing the page storage, the
# bridge's guards, a download, live feeds against local fakes, screenshots of
# each) and reads its report. Then starts it once more on the same profile and
# times its start to the first painted chart (startup.json, firstChartMs).
# Usage: desktop_smoke.sh <program> <output dir> [<fake services program>]
set -euo pipefail
program=$1
out=$2
fakes=${3:-}
rm -rf "$out"
mkdir -p "$out"
profile=$(mktemp -d)
fakes_pid=
cleanup() {
  [ -n "$fakes_pid" ] && kill "$fakes_pid" 2>/dev/null || true
  rm -rf "$profile"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache XDG_DATA_HOME=$profile/data
export VELLAMONT_SMOKE_DIR=$out
# No session bus or accessibility bus is needed for the check.
export NO_AT_BRIDGE=1

# A Downloads folder of its own, already holding a file the check's downloads
# must not overwrite.
downloads=$profile/Downloads
mkdir -p "$XDG_CONFIG_HOME" "$downloads"
echo "XDG_DOWNLOAD_DIR=\"$downloads\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
echo kept >"$downloads/vellamont-check.json"

# The local fakes, and the settings overlay that points the program at them.
if [ -n "$fakes" ]; then
  ports=$profile/fake-ports.json
  coproc FAKES { "$fakes" "$ports"; }
  fakes_pid=$FAKES_PID
  for _ in $(seq 100); do [ -s "$ports" ] && break; sleep 0.1; done
  [ -s "$ports" ] || { echo "the fake services did not start"; exit 1; }
  db_port=$(sed -n 's/.*"databentoLivePort":\([0-9]*\).*/\1/p' "$ports")
  tws_port=$(sed -n 's/.*"twsPort":\([0-9]*\).*/\1/p' "$ports")
  echo "{\"databentoLiveHost\":\"127.0.0.1\",\"databentoLivePort\":$db_port}" >"$profile/settings.json"
  export VELLAMONT_TEST_SETTINGS=$profile/settings.json VELLAMONT_SMOKE_TWS_PORT=$tws_port
fi

run=(timeout 120 "$program")
if [ -z "${DISPLAY:-}" ]; then
  run=(timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" "$program")
fi
status=0
"${run[@]}" >"$out/program.log" 2>&1 || status=$?
ended=$(date +%s.%N)
cat "$out/program.log"
if [ ! -f "$out/report.json" ]; then
  echo "no report written (exit status $status)"
  exit 1
fi
cat "$out/report.json"
grep -q '"ok": true' "$out/report.json" || { echo "the desktop check failed"; exit 1; }
[ "$status" -eq 0 ] || { echo "the program exited with status $status"; exit 1; }
[ "$(cat "$downloads/vellamont-check.json")" = kept ] || { echo "a download overwrote a file"; exit 1; }
# The report is written just before the exit is asked; the feeds' stop is
# bounded by 2.5 s, Xvfb's own end adds a little.
written=$(stat -c %.Y "$out/report.json")
awk -v a="$written" -v b="$ended" 'BEGIN { exit !(b - a < 6) }' || {
  echo "the program took too long to exit with live feeds"
  exit 1
}

# The second start: the agreement is accepted now, so the chart comes up at once.
status=0
VELLAMONT_SMOKE_MODE=startup "${run[@]}" >"$out/startup.log" 2>&1 || status=$?
if [ ! -f "$out/startup.json" ]; then
  cat "$out/startup.log"
  echo "no start-up report written (exit status $status)"
  exit 1
fi
cat "$out/startup.json"
grep -q '"ok": true' "$out/startup.json" || { cat "$out/startup.log"; echo "the start-up check failed"; exit 1; }
echo "first chart painted $(grep -o '"firstChartMs": [0-9]*' "$out/startup.json" | grep -o '[0-9]*$') ms after the program started"
echo "screenshots in $out"
