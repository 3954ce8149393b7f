#!/bin/sh
# Runs a test command inside a private session bus with an unlocked keyring in
# a throw-away home, so no user's own keyring is ever touched. Where the bus
# or the keyring daemon is missing, the command runs without them and the
# keyring tests skip themselves.
set -u
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1 ||
   ! command -v dbus-send >/dev/null 2>&1; then
  exec "$@"
fi
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
# Set before the bus starts: services it starts on demand inherit this home too.
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_CACHE_HOME="$home/cache"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  # A login keyring made and unlocked with a password that exists only here.
  printf "test-only-password" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
  }
  tries=0
  while ! owned && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
  if owned; then export VM_TEST_KEYRING=1; fi
  "$@"
  rc=$?
  kill $daemon 2>/dev/null
  wait $daemon 2>/dev/null
  exit $rc
' sh "$@"
