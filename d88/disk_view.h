// What an image's bytes say, as plain values for a tool that explains an
// image: a disk's header fields as stored, each sector record of a track,
// the start of the file, and the judgements that need them (is this a D88
// image at all, which other format might the file be).
//
// The reader fills these without changing what its own lookups do.
#ifndef D88_DISK_VIEW_H
#define D88_DISK_VIEW_H

#include <cstdint>

#include "d88_format.h"

namespace d88 {

// One disk's header, its fields as they are stored.
struct DiskView {
    std::int32_t offset;      // where the disk starts in the file
    std::uint32_t sizeField;  // the disk size field
    std::uint8_t writeProtect;
    std::uint8_t media;
    std::uint32_t trackOffsets[kMaxTracks];  // the track table, all 164 entries
    // How many of those entries are track offsets (trackEntryCount): 164,
    // or 160 for a disk with a 672-byte header.
    std::int32_t trackEntries;
};

// Fills view from the kHeaderSize bytes of a header found at offset.
void decodeDiskHeader(const unsigned char* header, std::int32_t offset, DiskView& view);

// One sector record as the listing of a track finds it.
struct SectorView {
    std::uint8_t c;
    std::uint8_t h;
    std::uint8_t r;
    std::uint8_t n;
    std::uint16_t count;  // the record's number-of-sectors field
    std::uint8_t density;
    std::uint8_t deleted;
    std::uint8_t status;
    std::uint16_t dataLength;
    // Whether a lookup's walk through the track gets to this record and
    // compares its address: not after a record whose count ends the walk.
    bool reached;
    // Whether the record does not lie whole before the end of its disk
    // (the disk's offset plus its size field).
    bool pastDiskEnd;
};

// The file as a whole: its size and its first bytes.
struct ImageHead {
    std::int64_t fileSize;  // in bytes, as told when the image was opened
    std::int32_t length;    // how many of bytes were read
    unsigned char bytes[16];
};

// Why a first header is not that of a D88 disk.
enum class HeaderFault {
    kNone,
    kSizeZero,         // its size field is 0
    kSizeBelowHeader,  // its size field is less than one header
    kNoTrackInside,    // it has track offsets, and none lies inside the disk
    kNoTrackInFile,    // some lie inside the disk, but none inside the file
};

// Judges the header of the file's first disk. A table of zeros alone is a
// disk that was never formatted, which is a D88 disk all the same.
// fileSize is the length of the file, which a first disk cut off by its end
// still has tracks inside of: a file whose track offsets all point past its
// end (text, say, whose bytes make huge offsets and a huge size) has none.
HeaderFault firstHeaderFault(const DiskView& view, std::int64_t fileSize);

// Another image format that a file which is no D88 image may be in.
enum class OtherFormat {
    kNone,
    kNfd,      // signature "T98FDDIMAGE.R0" or "T98FDDIMAGE.R1"
    kFdi,      // a 4,096-byte header whose sizes add up to the file's
    kHdm,      // 1,261,568 bytes: 77 cylinders, 2 sides, 8 x 1024
    kRaw1440,  // 1,474,560 bytes: 80 cylinders, 2 sides, 18 x 512
    kRaw1200,  // 1,228,800 bytes: 80 cylinders, 2 sides, 15 x 512
    kRaw720,   // 737,280 bytes: 80 cylinders, 2 sides, 9 x 512
    kRaw640,   // 655,360 bytes: 80 cylinders, 2 sides, 8 x 512
};

// Names the format the file's first bytes or size point to, if any.
OtherFormat recogniseOtherFormat(const ImageHead& head);

}  // namespace d88

#endif
