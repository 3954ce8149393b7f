#!/usr/bin/env bash
# The command bridge of the real program, under Xvfb with a throw-away profile.
# Needs the built front end (cd frontend && npm ci && npm run build). Usage: bench/bridge/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/../../dist/index.html" ] || { echo "build the front end first: cd frontend && npm ci && npm run build"; exit 1; }
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
export XDG_CONFIG_HOME=$profile/config XDG_CACHE_HOME=$profile/cache XDG_DATA_HOME=$profile/data
export NO_AT_BRIDGE=1
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$here/../lib/run-native.sh" bench_bridge "$@"
else
  "$here/../lib/run-native.sh" bench_bridge "$@"
fi
