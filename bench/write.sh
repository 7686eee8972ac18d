#!/usr/bin/env bash
# Measures what cutter --to-d88 and cutter --put cost against a plain
# durable copy of the same image (read 64 KiB at a time, written beside the
# new name, flushed, renamed, the folder flushed): on disks A and B, on 64
# copies of disk A, and --to-d88 on disk A in NFD r0 and FDI. Prints a
# Markdown table of median wall times and the ratios.
#
#   bench/write.sh            build in build-bench/, 11 timed runs each
#   RUNS=21 bench/write.sh    more timed runs
#   TMPDIR=DIR bench/write.sh write on DIR's file system
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench}
runs=${RUNS:-11}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target cutter make_bench_images durable_copy >/dev/null
cutter=$build/cutter
copy=$build/bench/durable_copy

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_bench_images" "$work" >/dev/null
mkdir "$work/files" "$work/out"
(cd "$work/files" && "$cutter" "$work/one-a.d88" >/dev/null 2>&1)

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Median microseconds of the copy, --to-d88 and --put of the image,
# interleaved, each writing a new name after a sync.
times() {
    local image=$1 put=$2 i t0 t1 t2 t3
    : >"$work/t.copy"
    : >"$work/t.to"
    : >"$work/t.put"
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out"/*
        sync
        t0=$(now)
        "$copy" "$image" "$work/out/copy.d88"
        t1=$(now)
        "$cutter" --to-d88 "$work/out/to.d88" "$image" >/dev/null 2>&1
        t2=$(now)
        if [ "$put" = yes ]; then
            "$cutter" --put "$work/out/put.d88" -C "$work/files" "$image" >/dev/null 2>&1
        fi
        t3=$(now)
        echo $(((t1 - t0) / 1000)) >>"$work/t.copy"
        echo $(((t2 - t1) / 1000)) >>"$work/t.to"
        echo $(((t3 - t2) / 1000)) >>"$work/t.put"
    done
    echo "$(median <"$work/t.copy") $(median <"$work/t.to") $(median <"$work/t.put")"
}

echo "| image | size | durable copy (ms) | --to-d88 (ms) | --to-d88 / copy | --put (ms) | --put / copy |"
echo "|---|---|---|---|---|---|---|"
for entry in "typical.d88 yes" "worst.d88 yes" "one-a-r0.nfd yes" "one-a.fdi yes"; do
    read -r name put <<<"$entry"
    image=$work/$name
    [ -e "$image" ] || continue
    size=$(stat -c %s "$image")
    read -r t_copy t_to t_put < <(times "$image" "$put")
    awk -v n="$name" -v s="$size" -v c="$t_copy" -v t="$t_to" -v p="$t_put" \
        'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f |\n",
                 n, s, c / 1000, t / 1000, t / c, p / 1000, p / c }'
done
echo
echo "Medians of $runs interleaved runs, each writing a new file on" \
    "$(df --output=fstype "$work" | tail -n 1) after a sync."
