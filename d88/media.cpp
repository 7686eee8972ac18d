/*
 * Tallies tracks by size, and turns a track size and last track number into a media byte.
 */
#include "media.h"

#include "d88_format.h"

namespace d88 {

std::uint8_t mediaOfTracks(std::int64_t commonTrackBytes, std::int32_t highestTrack) {
    if (commonTrackBytes > kMostDoubleDensityTrackBytes) return kMedia2HD;
    return highestTrack >= kFirst2ddTrack ? kMedia2DD : kMedia2D;
}

void CommonTrack::add(std::int64_t trackBytes) {
    int k = 0;
    while (k < count && kinds[k] != trackBytes) ++k;
    if (k == count) {
        // A new size is dropped once the table is full; known sizes still count.
        if (count == kMostKinds) return;
        kinds[count++] = trackBytes;
    }
    ++tracks[k];
}

std::int64_t CommonTrack::bytes() const {
    int best = -1;
    for (int k = 0; k < count; ++k) {
        // Strict, so 4096 then 5120, one each, yields 4096.
        if (best < 0 || tracks[k] > tracks[best]) best = k;
    }
    return best < 0 ? 0 : kinds[best];
}

}  // namespace d88
