/*
 * Yields the runs to cut by index and tells whether the selected disk carries the signature. Fixed
 * runs come first and music pieces follow from a table, whose length is counted at compile time
 * and checked against the header's totals. The caller selects a disk before identifying it, then
 * asks for runs until the index is refused.
 */
#include "disk_layout.h"

#include <cstdio>
#include <cstring>

#include "d88_image.h"

namespace cutter {

const unsigned char kDiskSignature[kSignatureLength] = {':', 'k', 'e', 's', 't', 'i', 'v', 'o',
                                                        'P', 'C', '-', '9', '8', '0', '1'};

namespace {

constexpr std::int32_t kSectorSizeCode = 1;

// A music piece: the track and sector it starts at, and its length. The
// table ends with an entry of length 0.
struct MusicEntry {
    std::int32_t track;
    std::int32_t r;
    std::int32_t length;
};

// An entry's position gives its file number, so reordering renames files. Runs may cross tracks:
// 3328 bytes from track 22, sector 25 are 13 sectors, two there and eleven on track 23, where the
// next piece starts at 12.
constexpr MusicEntry kMusicTable[] = {
    {21, 5, 2304},  {21, 14, 1792}, {21, 21, 1792}, {22, 2, 2816}, {22, 13, 3072},
    {22, 25, 3328}, {23, 12, 2048}, {91, 1, 512},   {91, 3, 2048}, {91, 11, 1792},
    {91, 18, 1536}, {91, 24, 1792}, {0, 0, 0},
};
// The pieces before the entry that ends the table, counted once, when the
// program is compiled.
constexpr int piecesBeforeTheEnd() {
    int k = 0;
    while (kMusicTable[k].length != 0) ++k;
    return k;
}
constexpr int kMusicPieces = piecesBeforeTheEnd();

constexpr Cut kProg = {"PROG", {150, 75, 0, 1, kSectorSizeCode}, 22528};
constexpr Cut kData = {"DATA", {12, 6, 0, 22, kSectorSizeCode}, 4096};
constexpr int kFixedCuts = 2;

constexpr std::int32_t runBytes() {
    std::int32_t sum = kProg.length + kData.length;
    for (int k = 0; k < kMusicPieces; ++k) sum += kMusicTable[k].length;
    return sum;
}
static_assert(kFixedCuts + kMusicPieces == kCutCount, "the header counts every cut");
static_assert(runBytes() == kRunBytes, "the header adds up every run");
static_assert(128 << kSectorSizeCode == kRunSectorSize, "every run is of 256-byte sectors");

}  // namespace

bool cutAt(int k, Cut& cut) {
    if (k < 0 || k >= kFixedCuts + kMusicPieces) return false;
    if (k < kFixedCuts) {
        cut = k == 0 ? kProg : kData;
        return true;
    }
    const int piece = k - kFixedCuts;
    const MusicEntry& entry = kMusicTable[piece];
    (void)std::snprintf(cut.name, sizeof cut.name, "MUS%02d", piece);
    // Track 21 becomes C 10 H 1.
    cut.start = {entry.track, entry.track >> 1, entry.track & 1, entry.r, kSectorSizeCode};
    cut.length = entry.length;
    return true;
}

int identifyDisk(D88Image& image, unsigned char* sector) {
    // Clearing first keeps an earlier disk's signature, left in a reused buffer, from matching
    // after a short read.
    std::memset(sector, 0, kIdSectorSize);
    if (image.readSector(kIdTrack, kIdC, kIdH, kIdR, kIdN, sector, kIdSectorSize) == 0) return -1;
    if (std::memcmp(sector + 1, kDiskSignature, kSignatureLength) != 0) return -1;
    // The byte is unsigned, so no letter can be mistaken for -1.
    return sector[0];
}

}  // namespace cutter
