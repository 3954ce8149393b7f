#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh profile and lets it check itself
# (the agreement of a fresh profile, the connect screen after accepting it, the tabs
# shell after skipping it, the first chart's painted canvas, ping, the cache
# database, a grid window opened from the menu sharing the page storage,
# screenshots of each) and reads its report. Then starts it once more on the same
# profile and times its start to the first painted chart (startup.json,
# firstChartMs).
# Usage: desktop_smoke.sh <program> <output dir>
set -euo pipefail
program=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache XDG_DATA_HOME=$profile/data
export VELLAMONT_SMOKE_DIR=$out
# No session bus or accessibility bus is needed for the check.
export NO_AT_BRIDGE=1
run=(timeout 120 "$program")
if [ -z "${DISPLAY:-}" ]; then
  run=(timeout 120 xvfb-run -a -s "-screen 0 1920x1080x24" "$program")
fi
status=0
"${run[@]}" >"$out/program.log" 2>&1 || status=$?
cat "$out/program.log"
if [ ! -f "$out/report.json" ]; then
  echo "no report written (exit status $status)"
  exit 1
fi
cat "$out/report.json"
grep -q '"ok": true' "$out/report.json" || { echo "the desktop check failed"; exit 1; }
[ "$status" -eq 0 ] || { echo "the program exited with status $status"; exit 1; }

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
