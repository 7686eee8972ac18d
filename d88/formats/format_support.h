// What the formats' files share: the sizes of sectors, the adding of a
// presented sector to a track's list, the stored comment.
#ifndef D88_FORMATS_FORMAT_SUPPORT_H
#define D88_FORMATS_FORMAT_SUPPORT_H

#include <cstdint>
#include <cstring>

#include "format.h"

namespace d88 {

// A position that no file reaches: where the data lies after a sector
// whose size can't be held.
constexpr std::int64_t kBeyond = std::int64_t{1} << 40;

// A D88 record's data length is 16 bits: sectors of 128 << 8 bytes are the
// longest a record can hold.
constexpr int kLongestSizeCode = 8;

inline std::int64_t sectorLength(int sizeCode) {
    return sizeCode <= kLongestSizeCode ? std::int64_t{128} << sizeCode : kBeyond;
}

inline std::int64_t saturated(std::int64_t value) {
    return value < kBeyond ? value : kBeyond;
}

// A position as a track table holds it: at most 2 GiB, where nothing is read.
inline std::uint32_t held32(std::int64_t value) {
    return value < kTwoGiB ? static_cast<std::uint32_t>(value)
                           : static_cast<std::uint32_t>(kTwoGiB);
}

inline unsigned char densityOf(std::uint32_t mfmFlag) {
    return static_cast<unsigned char>(mfmFlag != 0 ? kDensityDouble : kDensitySingle);
}

inline unsigned char deletedOf(std::uint32_t flag) {
    return static_cast<unsigned char>(flag != 0 ? kDeletedData : 0);
}

// The fields of a presented sector beside where its data comes from.
struct SectorMarks {
    unsigned char density;
    unsigned char deleted;
    unsigned char status;
};

// Adds the sector whose data lies at position of the stored bytes when
// they hold some of it: a sector they hold only in part is short, one
// wholly past their end has no record. False when it was not added.
bool addStored(const StoredBytes& stored, TrackSectors& list, const unsigned char* id, int limit,
               std::int64_t position, std::int64_t length, SectorMarks marks);

// Adds a sector of length copies of fill; false when it was not added.
bool addFilled(TrackSectors& list, const unsigned char* id, int limit, std::int64_t length,
               SectorMarks marks, unsigned char fill);

// Takes the comment of at most size bytes at `at` up to its first NUL into
// the layout's info, and as the disk's name where it fits the D88 name: 16
// bytes before a NUL.
void takeComment(Layout& layout, const FileStart& start, std::size_t at, std::size_t size);

// A D88 header that could be one: its size within the file, its track
// table's entries within the disk. Only the 160 entries that a 672-byte
// header holds are asked. A file whose start could be a D88 header is not
// taken for a raw image or a DCP/DCU by its size alone.
bool couldBeD88(const FileStart& start);

}  // namespace d88

#endif
