#!/usr/bin/env bash
# Builds one native benchmark in Release in its own build folder (build-bench)
# and runs it pinned to two cores. Usage: bench/lib/run-native.sh <target> [args...]
# The shell (and so the bridge benchmark) is built when the front end is (dist/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=$1
shift
shell=OFF
[ -f "$root/dist/index.html" ] && shell=ON
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVM_BUILD_TESTS=OFF \
  -DVM_BUILD_SHELL=$shell >/dev/null
cmake --build "$root/build-bench" --target "$target" --parallel "${BENCH_JOBS:-3}" >/dev/null
exec taskset -c 0,1 "$root/build-bench/bench/$target" "$@"
