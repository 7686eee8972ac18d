// What d88info learns of an image from the reader: the facts of the image
// and of each disk, gathered once and judged, for the report to print.
#ifndef D88INFO_INSPECTION_H
#define D88INFO_INSPECTION_H

#include <cstdint>

#include "disk_view.h"
#include "judgements.h"
#include "paths.h"

namespace d88info {

struct ImageFacts {
    d88::ImageHead head;
    std::int32_t disks;
    ImageJudgement judgement;
};

// Opens the image and judges it; false, with errno saying why, when it
// can't be opened. The image stays open until closeImage.
bool openImage(const cutter::PathChar* path, ImageFacts& facts);

// The errno of the first read of the open image that failed, or 0.
int readError();

void closeImage();

// The cutter's fourteen cuts, with room to spare.
constexpr int kMaxCuts = 16;

struct CutFacts {
    char name[sizeof(cutter::Cut::name)];
    CutReading reading;
};

struct DiskFacts {
    std::int32_t index;
    d88::DiskView view;
    SizeJudgement size;
    bool selected;  // whether its header could be read for lookups; nothing below if not
    char name[d88::kNameFieldSize];
    // The tracks, for a D88 image only.
    TrackTable table;
    int present;  // tracks with a record listed
    Geometry geometry;
    int mediaOfTracks;  // as mediaOfGeometry
    // What the cutter makes of it.
    int letter;  // the disk letter, -1 without the signature
    int cutCount;
    CutFacts cuts[kMaxCuts];
};

// What became of a look at a disk.
enum class DiskLook {
    kSeen,
    kHeaderUnreadable,  // its header can't be read
    kFoundAgain,        // found at the same offset as the disk before it
};

// Looks at disk index of the open image; previousOffset is where the disk
// before it starts. A file that is no D88 image (isD88 false) has no tracks
// worth counting: only what the cutter makes of its disks is gathered.
DiskLook inspectDisk(std::int32_t index, std::int32_t previousOffset, const ImageFacts& image,
                     DiskFacts& facts);

// Lists the sector records of track of the last disk inspected into
// dest (room for kMaxListed); with pastDiskEnd on past the disk's end.
// Yields how many were listed.
int listTrack(int track, bool pastDiskEnd, d88::SectorView* dest);

}  // namespace d88info

#endif
