#!/usr/bin/env bash
# History-cache writes through the SQL facility beside raw sqlite3. Usage: bench/cache-writes/run.sh [bars]
exec "$(dirname "$0")/../lib/run-native.sh" bench_cache_writes "$@"
