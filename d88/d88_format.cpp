/*
 * Judges a header's length from its track offsets alone, first finding the smallest, then looking
 * for any that contradicts 160 entries.
 */
#include "d88_format.h"

namespace d88 {

std::int32_t trackEntryCount(const std::uint32_t* trackOffsets) {
    std::uint32_t smallest = 0;
    for (int t = 0; t < kShortHeaderTracks; ++t) {
        const std::uint32_t offset = trackOffsets[t];
        if (offset != 0 && (smallest == 0 || offset < smallest)) smallest = offset;
    }
    // Also taken when all 160 entries are 0, as smallest then stays 0.
    if (smallest != kShortHeaderSize) return kMaxTracks;
    for (int t = 0; t < kMaxTracks; ++t) {
        const std::uint32_t offset = trackOffsets[t];
        const bool intoFirstRecord = offset >= kShortHeaderSize && offset < kHeaderSize;
        // Entry 5 may hold 0x2A0 but not 0x2A8; entry 160 may hold neither.
        if (intoFirstRecord && (t >= kShortHeaderTracks || offset != kShortHeaderSize)) {
            return kMaxTracks;
        }
    }
    return kShortHeaderTracks;
}

}  // namespace d88
