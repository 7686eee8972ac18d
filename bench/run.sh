#!/usr/bin/env bash
# Measures what a cutter run costs on a typical image (disks A and B), on
# the worst case (64 copies of disk A) and on disk A in each other container,
# and prints a Markdown table; then what flushing the files costs, and the
# cutter against a minimal program that only reads the tracks and writes the
# files; then the time the cutter and d88info take on crafted layouts that
# make every lookup walk as far as a disk allows, and on crafted containers
# whose data lies apart, each at about 17.5 and 70 MB.
#
#   bench/run.sh             build in build-bench/, 11 timed runs per image
#   RUNS=21 bench/run.sh     more timed runs
#   CUTTER=path bench/run.sh measure another build of the cutter
#   D88INFO=path ...         and of d88info
#   CRAFTED=0 bench/run.sh   leave out the crafted layouts
#   TMPDIR=DIR bench/run.sh  write the files on DIR's file system
#
# Needs cmake, a C and a C++ compiler, strace, valgrind and GNU time.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench}
runs=${RUNS:-11}

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target cutter d88info make_bench_images >/dev/null
micro=
if cmake --build "$build" -j 4 --target reader_bench >/dev/null 2>&1; then
    micro=$build/bench/reader_bench
fi
cutter=${CUTTER:-$build/cutter}
d88info=${D88INFO:-$build/d88info}

work=$(mktemp -d)
shm=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$shm"' EXIT
mkdir "$work/out"
"$build/bench/make_bench_images" "$work" >"$work/floors"
printf 'int main(void) { return 0; }\n' >"$work/null.c"
cc -O2 -o "$work/null" "$work/null.c"

# The sectors the cuts of one disk A read: PROG 88, DATA 16, the music 97.
sectors_per_disk_a=201

now() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each timed run starts in an empty folder, as a user's first run would.
# Median wall times in microseconds of the cutter writing into out, of
# the cutter writing into tmpfs, and of cat, interleaved.
wall_times() {
    local image=$1 i t0 t1 t2 t3
    : >"$work/t.cutter"
    : >"$work/t.shm"
    : >"$work/t.cat"
    (cd "$work/out" && "$cutter" "$image" >/dev/null 2>&1)
    cat "$image" >/dev/null
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out"/* "$shm"/*
        t0=$(now)
        (cd "$work/out" && "$cutter" "$image" >/dev/null 2>&1)
        t1=$(now)
        cat "$image" >/dev/null
        t2=$(now)
        (cd "$shm" && "$cutter" "$image" >/dev/null 2>&1)
        t3=$(now)
        echo $(((t1 - t0) / 1000)) >>"$work/t.cutter"
        echo $(((t2 - t1) / 1000)) >>"$work/t.cat"
        echo $(((t3 - t2) / 1000)) >>"$work/t.shm"
    done
    echo "$(median <"$work/t.cutter") $(median <"$work/t.shm") $(median <"$work/t.cat")"
}

# Read and seek system calls of one run, from strace's summary.
syscalls() {
    (cd "$work/out" && strace -c -f -o "$work/strace.sum" "$cutter" "$1" >/dev/null 2>&1)
    awk '$NF ~ /^(read|pread64|readv|lseek|_llseek)$/ { n += ($4 ~ /^[0-9]+$/ ? $4 : $5) }
         END { print n + 0 }' "$work/strace.sum"
}

# Bytes that read calls on the image returned.
bytes_read() {
    (cd "$work/out" && strace -f -y -e trace=read,pread64 -o "$work/strace.log" "$cutter" "$1" \
        >/dev/null 2>&1)
    grep -F "<$1>" "$work/strace.log" | awk -F'= ' '{ n += $NF } END { print n + 0 }'
}

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }

instructions() {
    (cd "$work/out" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$cutter" "$1" \
        2>&1 >/dev/null | awk '/Collected/ { print $NF }')
}

null_kib=$(peak_kib "$work/null")

echo "| image | size | cutter (ms) | cutter, output on tmpfs (ms) | cat (ms) | cutter / cat | read+seek calls | per sector cut | bytes read | floor | read / floor | peak RSS (KiB) | instructions |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
for name in $(awk '{ print $1 }' "$work/floors"); do
    image=$work/$name
    case $name in
        worst.d88) disks_a=64 ;;
        *) disks_a=1 ;;
    esac
    size=$(stat -c %s "$image")
    read -r t_cutter t_shm t_cat < <(wall_times "$image")
    calls=$(syscalls "$image")
    bytes=$(bytes_read "$image")
    floor=$(awk -v n="$name" '$1 == n { print $2 }' "$work/floors")
    rss=$(cd "$work/out" && peak_kib "$cutter" "$image")
    instr=$(instructions "$image")
    awk -v n="$name" -v s="$size" -v tc="$t_cutter" -v ts="$t_shm" -v tk="$t_cat" -v c="$calls" \
        -v sec=$((disks_a * sectors_per_disk_a)) -v b="$bytes" -v f="$floor" -v m="$rss" -v i="$instr" \
        'BEGIN { printf "| %s | %d | %.2f | %.2f | %.2f | %.2f | %d | %.3f | %d | %d | %.2f | %d | %s |\n",
                 n, s, tc / 1000, ts / 1000, tk / 1000, tc / tk, c, c / sec, b, f, b / f, m, i }'
done
echo
echo "A C program that does nothing: peak RSS $null_kib KiB. Wall times are medians of $runs runs,"
echo "each in an empty output folder; the ratio is of the cutter writing to $(df --output=fstype "$work" | tail -n 1)."

if [ -n "$micro" ]; then
    echo
    echo "| micro-benchmark on the typical image | ns per sector |"
    echo "|---|---|"
    TMPDIR=$work "$micro" --benchmark_min_time=0.5 --benchmark_format=csv 2>/dev/null |
        awk -F, '/^"BM_/ { gsub(/"/, "", $1); printf "| %s | %.0f |\n", $1, 1e9 / $(NF - 3) }'
fi

# What the flush of each file and of the folder costs, and how near the
# cutter comes to the least a pass can cost: the cutter, the same cutter
# with fdatasync and fsync made no-ops by a preloaded library, and
# minimal_cut (per file an open, a write, a flush, a close and a rename;
# each group of tracks read once; the folder flushed once), interleaved,
# each run into an empty folder.
minimal=$build/bench/minimal_cut
cmake --build "$build" -j 4 --target minimal_cut >/dev/null
printf '#include <unistd.h>\nint fdatasync(int fd) { (void)fd; return 0; }\nint fsync(int fd) { (void)fd; return 0; }\n' \
    >"$work/no_flush.c"
cc -O2 -shared -fPIC -o "$work/no_flush.so" "$work/no_flush.c"

# Microseconds of one run in an empty folder, after a sync, so that no run
# pays for the writing out or the removal of another's files. The first
# argument is a library to preload, or empty.
timed_into_out() {
    local preload=$1 t0 t1
    shift
    rm -f "$work/out"/*
    sync
    t0=$(now)
    (cd "$work/out" && LD_PRELOAD=$preload "$@" >/dev/null 2>&1)
    t1=$(now)
    echo $(((t1 - t0) / 1000))
}

# One run of the three, by name.
timed_as() {
    case $1 in
        cutter) timed_into_out "" "$cutter" "$2" ;;
        unflushed) timed_into_out "$work/no_flush.so" "$cutter" "$2" ;;
        minimal) timed_into_out "" "$minimal" "$2" ;;
    esac
}

# Median wall times in microseconds of the three, interleaved, each round
# in another order so that none always follows the same one.
flush_times() {
    local image=$1 i name
    local -a order=(cutter unflushed minimal cutter unflushed)
    : >"$work/f.cutter"
    : >"$work/f.unflushed"
    : >"$work/f.minimal"
    for ((i = 0; i < runs; i++)); do
        for name in "${order[@]:$((i % 3)):3}"; do
            timed_as "$name" "$image" >>"$work/f.$name"
        done
    done
    echo "$(median <"$work/f.cutter") $(median <"$work/f.unflushed") $(median <"$work/f.minimal")"
}

echo
echo "| image | files | cutter (ms) | without the flushes (ms) | flushes (ms per file) | minimal (ms) | cutter / minimal |"
echo "|---|---|---|---|---|---|---|"
for name in one-a.d88 worst.d88; do
    case $name in
        one-a.d88) files=14 ;;
        worst.d88) files=896 ;;
    esac
    read -r t_cutter t_unflushed t_minimal < <(flush_times "$work/$name")
    awk -v n="$name" -v f="$files" -v c="$t_cutter" -v u="$t_unflushed" -v m="$t_minimal" \
        'BEGIN { printf "| %s | %d | %.2f | %.2f | %.3f | %.2f | %.3f |\n",
                 n, f, c / 1000, u / 1000, (c - u) / 1000 / f, m / 1000, c / m }'
done
echo
echo "Medians of $runs interleaved runs each, writing to $(df --output=fstype "$work" | tail -n 1)."

[ "${CRAFTED:-1}" = 0 ] && exit 0

# Seconds of one run of a command, as a decimal.
seconds() {
    local t0 t1
    t0=$(now)
    "$@" >/dev/null 2>&1 || true
    t1=$(now)
    awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}

# The median of three runs; the cutter's each in an empty folder.
median_of_3() {
    local i
    for ((i = 0; i < 3; i++)); do
        rm -f "$work/out"/*
        (cd "$work/out" && seconds "$@")
        echo
    done | median
}

crafted=$work/crafted
mkdir "$crafted"
echo
echo "| crafted layout | size | cutter (s) | d88info (s) | d88info -t (s) |"
echo "|---|---|---|---|---|"
for size in 17500000 70000000; do
    for name in $("$build/bench/make_bench_images" --crafted "$crafted" "$size"); do
        image=$crafted/$name
        echo "| $name | $(stat -c %s "$image") | $(median_of_3 "$cutter" "$image") |" \
            "$(median_of_3 "$d88info" "$image") | $(median_of_3 "$d88info" -t "$image") |"
    done
    rm -f "$crafted"/*
done
