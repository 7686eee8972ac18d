// Where a sector lies on a disk, and the order of sectors in a run.
//
// A sector is named by its track index, which chooses the track table entry,
// and the C (cylinder), H (head), R (sector number) and N (size code, a
// sector length of 128 << N bytes) that its ID must carry. On the disks read
// here the track index is 2 x C + H.
#ifndef D88_DISK_GEOMETRY_H
#define D88_DISK_GEOMETRY_H

#include <cstdint>

namespace d88 {

struct SectorAddress {
    std::int32_t track;
    std::int32_t c;
    std::int32_t h;
    std::int32_t r;
    std::int32_t n;
};

// Where a sector's data lies in the image, and how many of its bytes a
// read of it copies; position -1 and length 0 for a sector not found.
struct SectorPlace {
    std::int64_t position;
    std::int32_t length;
};

// The sector after a in a run of consecutive sectors: the next number on
// the same track or, after lastSector, firstSector on the next track, which
// is the other side of the same cylinder or side 0 of the next. Any nonzero
// head counts as the second side.
constexpr SectorAddress nextSector(SectorAddress a, std::int32_t firstSector,
                                   std::int32_t lastSector) {
    if (a.r != lastSector) return {a.track, a.c, a.h, a.r + 1, a.n};
    if (a.h == 0) return {a.track + 1, a.c, 1, firstSector, a.n};
    return {a.track + 1, a.c + 1, 0, firstSector, a.n};
}

}  // namespace d88

#endif
