// Writes the seed corpus for the fuzz targets: images of the software's
// disks, whole and damaged, and images whose fields lie.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "image_builder.h"

using namespace imagebuilder;

namespace {

// Only the tracks the cutter reads, to keep the seeds small.
Disk miniDisk(char letter) {
    Disk full = softwareDisk(letter);
    Disk d;
    d.name = full.name;
    d.media = full.media;
    for (int t : {1, 12, 13, 21, 22, 23, 91, 92, 150, 151, 152, 153}) d.track(t, full.tracks[t]);
    return d;
}

// Track 1 and the first sector of PROG's run, nothing else.
Disk tinyDisk(char letter) {
    Disk d;
    d.track(1, Track{{idSector(static_cast<std::uint8_t>(letter))}});
    d.track(150, sequentialTrack(letter, 150, 1, 2));
    return d;
}

Disk bareDisk(std::uint32_t size) {
    Disk d;
    d.size = size;
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        int number = 0;
        const auto seed = [&](const char* what, const Bytes& bytes) {
            char name[128];
            std::snprintf(name, sizeof name, "%s/seed-%02d-%s", dir.c_str(), number++, what);
            writeFile(name, bytes);
        };

        seed("disk-a", build({miniDisk('A')}));
        seed("disks-a-b", build({miniDisk('A'), miniDisk('B')}));
        seed("disks-b-a-c", build({tinyDisk('B'), tinyDisk('A'), tinyDisk('C')}));

        Disk shortProg = miniDisk('A');
        shortProg.tracks[150].sectors.erase(shortProg.tracks[150].sectors.begin() + 10);
        seed("prog-short", build({shortProg}));

        Disk noProg = miniDisk('A');
        noProg.tracks.erase(150);
        seed("no-track-150", build({noProg}));

        Disk counts = miniDisk('A');
        counts.tracks[12].sectors[0].count = 0;
        counts.tracks[21].sectors[3].count = 2;
        counts.tracks[91].sectors[0].count = 0;
        counts.tracks[91].sectors[1].count = 2;
        seed("lying-counts", build({counts}));

        Disk lengths = miniDisk('A');
        lengths.tracks[150].sectors[4].dataLength = 300;
        lengths.tracks[12].sectors[23].data.resize(100);
        lengths.tracks[22].sectors[0].dataLength = 0;
        seed("lying-lengths", build({lengths}));

        Bytes truncated = build({miniDisk('A')});
        truncated.resize(truncated.size() - 20000);
        seed("truncated", truncated);

        Disk sizes = tinyDisk('A');
        sizes.size = 0xFFFFFFFFu;
        sizes.trackOffsets[150] = 0xFFFFFD50u;
        sizes.trackOffsets[151] = 0x7FFFFFFFu;
        seed("huge-size-and-offsets", build({tinyDisk('B'), sizes}));

        Disk beyond = tinyDisk('A');
        beyond.size = 0x2B0;  // every track lies past the disk's end
        seed("tracks-past-size", build({beyond}));

        seed("size-zero", build({bareDisk(0)}));
        seed("65-headers", build(std::vector<Disk>(65, bareDisk(0x2B0))));
        seed("64-tiny-disks-a", build(std::vector<Disk>(64, tinyDisk('A'))));

        Disk shortId = tinyDisk('A');
        shortId.tracks[1].sectors[0].data.resize(15);
        seed("short-id-after-b", build({tinyDisk('B'), shortId}));

        Disk codes;
        for (int n = 0; n < 4; ++n) codes.track(n, sequentialTrack('X', n, 1, 3, n));
        seed("size-codes", build({codes}));

        seed("trailing-bytes", [] {
            Bytes b = build({tinyDisk('A')});
            b.resize(b.size() + 687, 0xFF);
            return b;
        }());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
