// The one rule for what kind of disk a set of tracks is: the media byte a
// container's image is presented with, and what d88info holds a D88 disk's
// media byte against.
//
// A track that holds more than 6,144 bytes of sectors is a high-density
// (2HD) track: a double-density track (250 kbit/s at 300 rpm) is 6,250
// bytes long before its IDs and gaps, and its formats hold 5,120 bytes
// (10 x 512, 5 x 1,024) or less, so 9 x 512 is no bound; every 2HD format
// holds 6,656 (26 x 256) or more. A disk
// of double-density tracks with a track at cylinder 42 or beyond (track 84
// on, on two sides) is 2DD: a 2D drive steps 40 cylinders and a few more.
// Otherwise it is 2D.
#ifndef D88_MEDIA_H
#define D88_MEDIA_H

#include <cstdint>

namespace d88 {

constexpr std::int64_t kMostDoubleDensityTrackBytes = 6144;
constexpr std::int32_t kFirst2ddTrack = 84;

// The media byte (kMedia2D, kMedia2DD or kMedia2HD) of a disk whose
// common track holds commonTrackBytes of sectors (128 << N each) and whose
// last track with sectors is highestTrack (-1: none).
std::uint8_t mediaOfTracks(std::int64_t commonTrackBytes, std::int32_t highestTrack);

// Finds the common track: the bytes that most tracks hold, the first met
// of those that tie. Add each track with sectors, then ask.
class CommonTrack {
public:
    void add(std::int64_t trackBytes);
    std::int64_t bytes() const;

private:
    static constexpr int kMostKinds = 164;  // one a track at most
    std::int64_t kinds[kMostKinds] = {};
    std::int32_t tracks[kMostKinds] = {};
    int count = 0;
};

}  // namespace d88

#endif
