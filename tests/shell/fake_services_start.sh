#!/bin/sh
# Starts the desktop check's fakes by themselves and waits for their ports file,
# as the check does; they serve until their input closes. A fake that never gets
# there (as one spinning in a loop whose arithmetic overflowed did, in an
# optimised build only) fails here instead of hanging the check.
# Usage: fake_services_start.sh <fake services program>
set -u
fakes=$1
dir=$(mktemp -d) || exit 1
mkfifo "$dir/in"
"$fakes" "$dir/ports" <"$dir/in" >"$dir/log" 2>&1 &
pid=$!
exec 3>"$dir/in"  # the fakes' input, held open until the end
tries=0
while [ ! -s "$dir/ports" ] && [ $tries -lt 200 ] && kill -0 $pid 2>/dev/null; do
  sleep 0.1
  tries=$((tries + 1))
done
rc=0
if [ ! -s "$dir/ports" ]; then
  cat "$dir/log"
  echo "the fake services did not write their ports file within 20 s"
  rc=1
elif ! grep -q '"twsPort":[0-9]' "$dir/ports"; then
  cat "$dir/ports"
  echo "the ports file does not name the fakes' ports"
  rc=1
fi
exec 3>&-  # closing their input ends them
tries=0
while kill -0 $pid 2>/dev/null && [ $tries -lt 50 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null
rm -rf "$dir"
exit $rc
