#!/usr/bin/env bash
# The real chart window in the program's own engine: the desktop check's bench mode
# (WebKitGTK under Xvfb, pinned to two cores with taskset -c 0,1) times the start to
# the first painted chart, then wheel steps, drag moves, live minutes and the paints
# at rest of the main window's chart; a bare WebKitGTK window and page is started
# by turns with it as the reference of the start; and the bare window opens the
# TPO letters page (three ways of writing letters, by turns). Figures are
# reported, never asserted.
#
# Usage: bench/desktop-frame/run.sh [build folder]    (default: build, with the check
#        and bench_bare_page built: bash -c 'source scripts/common.sh; build_native build Release')
#        RUNS=3 starts of each by turns (default), LETTER_ROUNDS=20 rounds of the letters page,
#        LAYER_ROUNDS=10 rounds of the layers page, CORES=0,1 the two cores everything runs on (default),
#        GRID=1 the grid case after the chart's frames (a grid tab's cell: wheel steps and drag moves)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
check=$build/tests/shell/vellamont-check
bare=$build/bench/bench_bare_page
[ -x "$check" ] && [ -x "$bare" ] || {
  echo "build the program with its check first: bash -c 'source scripts/common.sh; build_native build Release'"
  exit 1
}
[ -f "$root/dist/index.html" ] || { echo "build the front end first: cd frontend && npm ci && npm run build"; exit 1; }
runs=${RUNS:-3}
out=$(mktemp -d)
profile=$(mktemp -d)
trap 'rm -rf "$profile" "$out"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache XDG_DATA_HOME=$profile/data
export NO_AT_BRIDGE=1 VELLAMONT_SMOKE_DIR=$out
# The grid case: its minutes stored by the profile's setup, its frames after the chart's.
export VELLAMONT_SMOKE_BENCH_GRID=${GRID:-0}
mkdir -p "$XDG_CONFIG_HOME"
# The start-up update check stays on this computer: nothing listens on the discard port.
echo '{"updaterEndpoint":"https://127.0.0.1:9/updates/latest.json"}' >"$profile/settings.json"
export VELLAMONT_TEST_SETTINGS=$profile/settings.json

# Everything on cores 0 and 1 (or CORES): Xvfb, the program and its web processes (they inherit it).
pin=(taskset -c "${CORES:-0,1}")
[ -z "${DISPLAY:-}" ] && pin+=(xvfb-run -a -s "-screen 0 1920x1080x24")

# A fresh profile made ready: the agreement accepted, the connect screen and the tour skipped.
VELLAMONT_SMOKE_MODE=bench-setup timeout 240 "${pin[@]}" "$check" >"$out/setup.log" 2>&1 ||
  { cat "$out/setup.log"; echo "the bench's profile could not be made ready"; exit 1; }

# How the engine paints here: the 2D canvas accelerated or not, and on which GL renderer
# (a software one, as under Xvfb without a GPU, paints the canvas and the page on the CPU).
timeout 60 "${pin[@]}" "$bare" webkit://gpu >"$out/gpu.txt" 2>/dev/null || true

for k in $(seq "$runs"); do
  timeout 120 "${pin[@]}" "$bare" >"$out/bare-$k.json" 2>"$out/bare-$k.log" ||
    { cat "$out/bare-$k.log"; echo "the bare page did not start"; exit 1; }
  VELLAMONT_SMOKE_MODE=bench timeout 960 "${pin[@]}" "$check" >"$out/bench-$k.log" 2>&1 || {
    cat "$out/bench-$k.log"
    [ -f "$out/bench.json" ] && cat "$out/bench.json"
    echo "the bench run failed"
    exit 1
  }
  mv "$out/bench.json" "$out/bench-$k.json"
done
# The three ways of writing the TPO letters inside the columns' layers, in WebKitGTK
# (bench/tpo-paint/letters/page.tsx, opened as files by the bare window).
node "$here/build-page.mjs" "$root/bench/tpo-paint/letters" "$out/letters"
timeout 1900 "${pin[@]}" "$bare" "file://$out/letters/index.html?auto=${LETTER_ROUNDS:-20}" >"$out/letters.json" \
  2>"$out/letters.log" || { cat "$out/letters.log"; echo "the letters page did not report"; exit 1; }
# The kinds of surface the columns' layers could be, and the engine's cost of showing a
# changed canvas (bench/desktop-frame/layers/page.tsx, by turns in the bare window).
node "$here/build-page.mjs" "$here/layers" "$out/layers"
timeout 900 "${pin[@]}" "$bare" "file://$out/layers/index.html?auto=${LAYER_ROUNDS:-10}" >"$out/layers.json" \
  2>"$out/layers.log" || { cat "$out/layers.log"; echo "the layers page did not report"; exit 1; }
node "$here/report.mjs" "$out" "$runs"
