#!/usr/bin/env bash
# Measures the cutter and d88info on flux dumps: disk A (PC-98 2HD, five
# revolutions a track) as an SCP file and as a KryoFlux stream set, and
# crafted dumps of about the same size (no index anywhere, flux of all
# zeros, a billion overflows counted, streams of overflows alone, every
# sector's data CRC or every ID's CRC bad on every revolution). Prints a
# Markdown table of the median wall time of RUNS runs and the peak RSS.
#
#   bench/flux.sh            build in build-bench/, 5 timed runs each
#   RUNS=11 bench/flux.sh    more timed runs
#
# Needs cmake, a C++ compiler and GNU time.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench}
runs=${RUNS:-5}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target cutter d88info make_bench_images >/dev/null
cutter=${CUTTER:-$build/cutter}
d88info=${D88INFO:-$build/d88info}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
"$build/bench/make_bench_images" --flux "$work" >"$work/names"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median wall time of a command, in ms.
timed() {
    for _ in $(seq "$runs"); do
        rm -rf "$work/out" && mkdir "$work/out"
        local start end
        start=$(now)
        (cd "$work/out" && "$@" >/dev/null 2>&1) || true
        end=$(now)
        echo $(((end - start) / 1000))
    done | median | awk '{ printf "%.0f", $1 / 1000 }'
}

peak() {
    (cd "$work/out" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
}

bytes() {
    local path=$1
    case $path in
    */*) du -sb "$(dirname "$path")" | cut -f1 ;;
    *) stat -c %s "$path" ;;
    esac
}

echo "| dump | bytes | cutter (ms) | d88info (ms) | d88info peak RSS (KiB) |"
echo "|---|---|---|---|---|"
while read -r name; do
    image=$work/$name
    echo "| $name | $(cd "$work" && bytes "$name") | $(timed "$cutter" "$image") |" \
        "$(timed "$d88info" "$image") | $(peak "$d88info" "$image") |"
done <"$work/names"
