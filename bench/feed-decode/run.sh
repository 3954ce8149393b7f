#!/usr/bin/env bash
# DBN and R|Protocol decoding beside memcpy. Usage: bench/feed-decode/run.sh [trades] [dbn|rp]
exec "$(dirname "$0")/../lib/run-native.sh" bench_feed_decode "$@"
