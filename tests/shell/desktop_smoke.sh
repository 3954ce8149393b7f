#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh profile and lets it check itself
# (the agreement of a fresh profile, the tabs shell after accepting it, ping, the
# cache database, a settings backup listed through the SQL facility, a grid window
# opened from the menu sharing the page storage,
# screenshots of each) and reads its report.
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
echo "screenshots in $out"
