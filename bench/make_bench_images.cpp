// Writes the benchmark's images into a folder and prints, for each, the
// least the cutter must read of it: the headers of its disks and every
// distinct track that one of its lookups touches.
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "disk_geometry.h"
#include "disk_layout.h"
#include "image_builder.h"

using namespace imagebuilder;

namespace {

// The tracks a disk A's cuts run over, found by walking the cut table.
std::set<int> tracksCutFromDiskA() {
    std::set<int> tracks;
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        d88::SectorAddress at = cut.start;
        for (int sectors = (cut.skip + cut.length + 255) / 256; sectors > 0; --sectors) {
            tracks.insert(at.track);
            at = d88::nextSector(at, cutter::kFirstSector, cutter::kLastSector);
        }
    }
    return tracks;
}

std::size_t trackBytes(const Disk& disk, int index) {
    std::size_t bytes = 0;
    for (const Sector& s : disk.tracks.at(index).sectors) bytes += 16 + s.data.size();
    return bytes;
}

std::size_t floorBytes(const std::vector<Disk>& disks, const std::vector<char>& letters) {
    std::size_t bytes = 0;
    for (std::size_t d = 0; d < disks.size(); ++d) {
        std::set<int> touched = {cutter::kIdTrack};
        if (letters[d] == 'A') {
            const std::set<int> cut = tracksCutFromDiskA();
            touched.insert(cut.begin(), cut.end());
        }
        bytes += 0x2B0;
        for (int t : touched) bytes += trackBytes(disks[d], t);
    }
    return bytes;
}

void writeImage(const std::string& dir, const char* name, const std::vector<char>& letters) {
    std::vector<Disk> disks;
    for (char letter : letters) disks.push_back(softwareDisk(letter));
    writeFile(dir + "/" + name, build(disks));
    std::printf("%s %zu\n", name, floorBytes(disks, letters));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_images FOLDER\n");
        return 2;
    }
    try {
        writeImage(argv[1], "typical.d88", {'A', 'B'});
        writeImage(argv[1], "one-a.d88", {'A'});
        writeImage(argv[1], "worst.d88", std::vector<char>(64, 'A'));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bench_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
