// Time per sector of readSector and readSectors on the typical image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "d88_image.h"
#include "image_builder.h"

namespace {

// The static local runs its lambda on the first call only, so the image file is built once per
// process and both benchmarks reopen the same path. An empty TMPDIR is not null and puts the file
// in the root folder.
const std::string& typicalImage() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir != nullptr ? dir : "/tmp") + "/cutter-bench-typical.d88";
        imagebuilder::writeFile(p, imagebuilder::build({imagebuilder::softwareDisk('A'),
                                                        imagebuilder::softwareDisk('B')}));
        return p;
    }();
    return path;
}

// Aborts on failure, since a benchmark of failing reads would still yield plausible times.
void openTypical(D88Image& image) {
    if (!image.open(typicalImage().c_str()) || !image.selectDisk(0)) std::abort();
    image.setSectorRange(1, 26);
}

// Every sector of tracks 150 to 153, one lookup each.
void BM_readSector(benchmark::State& state) {
    D88Image image;
    openTypical(image);
    unsigned char sector[256];
    for (auto _ : state) {
        for (int t = 150; t <= 153; ++t) {
            for (int r = 1; r <= 26; ++r) {
                // The cylinder and side follow from the track: track 151 is C 75 H 1. One
                // iteration makes 4 * 26 = 104 lookups.
                benchmark::DoNotOptimize(image.readSector(t, t / 2, t % 2, r, 1, sector, 256));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 4 * 26);
}
BENCHMARK(BM_readSector);

// The 88-sector run of PROG.
void BM_readSectors(benchmark::State& state) {
    D88Image image;
    openTypical(image);
    static unsigned char run[22528];
    for (auto _ : state) {
        // The 88 sectors fill three tracks of 26 and 10 sectors of a fourth.
        benchmark::DoNotOptimize(image.readSectors(150, 75, 0, 1, 1, run, sizeof run));
    }
    state.SetItemsProcessed(state.iterations() * 88);
}
BENCHMARK(BM_readSectors);

}  // namespace

BENCHMARK_MAIN();
