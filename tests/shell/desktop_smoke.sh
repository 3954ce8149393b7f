#!/usr/bin/env bash
# Starts the real program under Xvfb with a fresh profile and lets it check itself
# (the agreement of a fresh profile, the connect screen after accepting it, the tabs
# shell after skipping it, the first chart's painted canvas, ping, the cache
# database, a settings backup kept and listed through the SQL facility, a grid
# window opened from the menu sharing the page storage, the bridge's guards, the
# "chime" alert tone recorded from a sound server of its own, downloads and a
# workspace export into the Downloads folder, the main chart live on Databento
# from stored days and IB streams beside it, against local fakes, an
# update offered by a local update server, the program's dialogs from the menu
# bar, screenshots of each) and reads its report. Then starts it once more on the
# same profile and
# times its start to the first painted chart (startup.json, firstChartMs).
# With the fakes, a fresh profile then picks its first chart on the connect
# screen (ES, 30 days, from the local Databento APIs) and a second window from
# the menu (picker.json), and is started again to see that window come back
# (restore.json); with the Rithmic gateway fake, that profile's main chart also
# logs in to Rithmic through the Rithmic block and goes live on its trades.
# Usage: desktop_smoke.sh <check program> <output dir> [<fake services program>
# [<Rithmic gateway fake>]]
# (the check program: vellamont-check, the program with the check installed)
set -euo pipefail
program=$1
out=$2
fakes=${3:-}
rithmic_fake=${4:-}
rm -rf "$out"
mkdir -p "$out"
profile=$(mktemp -d)
fakes_pid=
rithmic_pid=
pulse_pid=
parec_pid=
cleanup() {
  [ -n "$fakes_pid" ] && kill "$fakes_pid" 2>/dev/null || true
  [ -n "$rithmic_pid" ] && kill "$rithmic_pid" 2>/dev/null || true
  [ -n "$parec_pid" ] && kill "$parec_pid" 2>/dev/null || true
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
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
  picked_db_port=$(sed -n 's/.*"databentoPickedLivePort":\([0-9]*\).*/\1/p' "$ports")
  tws_port=$(sed -n 's/.*"twsPort":\([0-9]*\).*/\1/p' "$ports")
  field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p" "$ports"; }
  updater_endpoint=$(field updaterEndpoint)
  updater_ca=$(field updaterCaFile)
  update_version=$(field updateVersion)
  historical_url=$(field databentoHistoricalUrl)
  historical_ca=$(field databentoCaFile)
  # The historical API is a closed local port: the chart's downloads fail at once
  # and never leave this computer.
  echo "{\"databentoLiveHost\":\"127.0.0.1\",\"databentoLivePort\":$db_port,\"databentoHistoricalUrl\":\"https://127.0.0.1:9\",\"updaterEndpoint\":\"$updater_endpoint\",\"updaterCaFile\":\"$updater_ca\"}" >"$profile/settings.json"
  export VELLAMONT_TEST_SETTINGS=$profile/settings.json VELLAMONT_SMOKE_TWS_PORT=$tws_port
  # The update server's offer: the quiet check at start shows it, the check skips it.
  export VELLAMONT_SMOKE_UPDATE=$update_version
else
  # Without the fakes the start-up update check still stays on this computer:
  # nothing listens on the discard port, so the quiet check fails quietly.
  echo '{"updaterEndpoint":"https://127.0.0.1:9/updates/latest.json"}' >"$profile/settings.json"
  export VELLAMONT_TEST_SETTINGS=$profile/settings.json
fi

# A sound server of the check's own: a null sink, whose monitor parec records
# through the first run; the page plays the "chime" alert tone without a click
# and sox must find its three frequencies in the recording afterwards.
# Only the server gets a runtime folder of its own; the program and the
# recorder reach it through PULSE_SERVER.
pulse_dir=$profile/pulse
mkdir -p -m 700 "$pulse_dir"
# A larger buffer than the default keeps the web view's output from underrunning.
export PULSE_SERVER=unix:$pulse_dir/native PULSE_SINK=vmcheck PULSE_LATENCY_MSEC=200
XDG_RUNTIME_DIR=$pulse_dir pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --load="module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" \
  --load="module-null-sink sink_name=vmcheck rate=48000 channels=1" >"$out/pulseaudio.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$out/pulseaudio.log"; echo "the check's sound server did not start"; exit 1; }
pactl set-default-sink vmcheck
parec -d vmcheck.monitor --raw --format=s16le --rate=48000 --channels=1 >"$out/alert-tone.raw" 2>"$out/parec.log" &
parec_pid=$!

# Each run in a session bus of its own that ends with it and starts no
# services (check_bus.conf): without one, GLib starts a bus for the display
# (dbus-launch) that outlives the program, and the bus starts the web view's
# accessibility bus.
bus=()
command -v dbus-run-session >/dev/null && bus=(dbus-run-session --config-file="$(cd "$(dirname "$0")" && pwd)/check_bus.conf" --)
# Each run's guard (VM_CHECK_TIMEOUT seconds: longer in a sanitizer build),
# past the program's own limit on the check.
limit=${VM_CHECK_TIMEOUT:-240}
run=(timeout "$limit" "${bus[@]}" "$program")
if [ -z "${DISPLAY:-}" ]; then
  run=(timeout "$limit" xvfb-run -a -s "-screen 0 1920x1080x24" "${bus[@]}" "$program")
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
# The report is written just before the exit is asked, with the feeds the walk
# started still live: the whole exit, Xvfb's end with it, stays within 2.5 s.
written=$(stat -c %.Y "$out/report.json")
echo "exit with live feeds: $(awk -v a="$written" -v b="$ended" 'BEGIN { printf "%.2f", b - a }') s from the report to the end"
awk -v a="$written" -v b="$ended" 'BEGIN { exit !(b - a < 2.5) }' || {
  echo "the program took too long to exit with live feeds"
  exit 1
}

# The tone in the recording: sox's spectrum of each 4,096-sample block. A block
# holds a note when the strongest bin within 12 Hz of 784, 1047 or 1319 Hz stands
# far above a band between the notes. The page plays the chime three times and
# each of its notes must be heard: the web view's audio output can drop a late
# buffer on a busy machine, so one play alone may miss a note; the order of the
# notes is the browser test's to check (an offline rendering).
heard=$(sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/alert-tone.raw" -n stat -freq 2>&1 | awk '
  BEGIN { split("784 1047 1319", hz, " ") }
  function close_block(   i, best, note) {
    best = 0; note = ""
    for (i = 1; i <= 3; i++) if (p[i] > best) { best = p[i]; note = hz[i] }
    if (note != "" && best > 100 && best > 20 * q && note != last) { printf "%s ", note; last = note }
    if (note == "" || best <= 100) last = ""
    delete p; q = 0
  }
  NF == 2 && $1 + 0 == $1 {
    if ($1 == 0 && started) close_block()
    started = 1
    for (i = 1; i <= 3; i++) if ($1 >= hz[i] - 12 && $1 <= hz[i] + 12 && $2 > p[i]) p[i] = $2
    if ($1 >= 880 && $1 <= 950 && $2 > q) q = $2
  }
  END { if (started) close_block() }')
echo "alert tone: notes heard: ${heard:-none}"
for hz in 784 1047 1319; do
  case " $heard" in
  *" $hz "*) ;;
  *)
    echo "the desktop check did not hear the chime's $hz Hz note"
    exit 1
    ;;
  esac
done
sox -t raw -r 48000 -e signed -b 16 -c 1 "$out/alert-tone.raw" "$out/alert-tone.wav" 2>/dev/null || true
rm -f "$out/alert-tone.raw"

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

# A chart from the picker, on a profile of its own whose Databento historical
# API is the local one (trusted by its own certificate) and whose live gateway is
# one of its own.
if [ -n "$fakes" ]; then
  picked=$profile/picked
  mkdir -p "$picked/config" "$picked/cache" "$picked/data"
  export XDG_CONFIG_HOME=$picked/config XDG_CACHE_HOME=$picked/cache XDG_DATA_HOME=$picked/data
  rithmic_settings=
  if [ -n "$rithmic_fake" ]; then
    # The gateway serves until its input (a pipe held open here) closes.
    mkfifo "$profile/rithmic-in"
    "$rithmic_fake" "$profile/rithmic.json" <"$profile/rithmic-in" >"$out/rithmic-fake.log" 2>&1 &
    rithmic_pid=$!
    exec 4>"$profile/rithmic-in"
    for _ in $(seq 100); do [ -s "$profile/rithmic.json" ] && break; sleep 0.1; done
    [ -s "$profile/rithmic.json" ] || { cat "$out/rithmic-fake.log"; echo "the Rithmic gateway fake did not start"; exit 1; }
    rithmic_url=$(sed -n 's/.*"rithmicGateway":"\([^"]*\)".*/\1/p' "$profile/rithmic.json")
    rithmic_ca=$(sed -n 's/.*"rithmicCaFile":"\([^"]*\)".*/\1/p' "$profile/rithmic.json")
    rithmic_settings=",\"rithmicDefaultGateway\":\"$rithmic_url\",\"rithmicCaFile\":\"$rithmic_ca\""
  fi
  echo "{\"databentoLiveHost\":\"127.0.0.1\",\"databentoLivePort\":$picked_db_port,\"databentoHistoricalUrl\":\"$historical_url\",\"databentoCaFile\":\"$historical_ca\",\"updaterEndpoint\":\"https://127.0.0.1:9/updates/latest.json\"$rithmic_settings}" >"$picked/settings.json"
  export VELLAMONT_TEST_SETTINGS=$picked/settings.json
  unset VELLAMONT_SMOKE_UPDATE
  for mode in picker restore; do
    status=0
    VELLAMONT_SMOKE_MODE=$mode "${run[@]}" >"$out/$mode.log" 2>&1 || status=$?
    if [ ! -f "$out/$mode.json" ] || ! grep -q '"ok": true' "$out/$mode.json"; then
      cat "$out/$mode.log"
      [ -f "$out/$mode.json" ] && cat "$out/$mode.json"
      echo "the $mode check failed (exit status $status)"
      exit 1
    fi
    cat "$out/$mode.json"
  done
  echo "live batch to repaint (ms): $(tr -d '\n' <"$out/picker.json" | grep -o '"liveRepaintMs": *{[^}]*}' | tr -s ' ' | sed 's/^"liveRepaintMs": //')"
fi
echo "screenshots in $out"
