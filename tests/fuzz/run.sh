#!/usr/bin/env bash
# Builds the two fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), seeds their corpora with images made by the
# test image builder, and runs each target for SECONDS.
#
#   tests/fuzz/run.sh [SECONDS [PROCESSES]]     defaults: 60 seconds, 1 process
#
# JOBS bounds the compilers the build runs at once (default 4).
#
# The corpora grow in build-fuzz/corpus/ from one run to the next; a crash
# leaves its input in build-fuzz/findings/ and makes the script fail.
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
processes=${2:-1}
build=${BUILD:-$top/build-fuzz}

cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DCUTTER_FUZZ=ON -DCUTTER_STATIC_RUNTIME=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target make_seeds fuzz_reader fuzz_cutter >/dev/null

seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
"$build/tests/fuzz/make_seeds" "$seeds"

parallel=()
if [ "$processes" -gt 1 ]; then parallel=(-fork="$processes"); fi

for target in fuzz_reader fuzz_cutter; do
    corpus=$build/corpus/$target
    findings=$build/findings/$target
    mkdir -p "$corpus" "$findings"
    echo "== $target: $seconds s"
    "$build/tests/fuzz/$target" "$corpus" "$seeds" "${parallel[@]}" \
        -max_total_time="$seconds" -max_len=131072 -timeout=25 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/" 2>&1 |
        tee "$build/$target.log" | grep -E '^#[0-9]+ +(INITED|DONE)|^stat::|ERROR|SUMMARY' || true
    if grep -qE 'ERROR: (libFuzzer|AddressSanitizer)|SUMMARY: (Address|UndefinedBehavior)Sanitizer|runtime error' \
        "$build/$target.log"; then
        echo "$target found a fault; its input is in $findings" >&2
        exit 1
    fi
done
