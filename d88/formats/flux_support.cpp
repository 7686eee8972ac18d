/*
 * Joins the flux decoder to the track listings. A format reads its file through storedFluxFile,
 * fills the flux of the one static room, and has presentFluxTrack decode it and copy the sectors
 * and their quality into a list. describeFluxTracks works apart from the room: it needs only the
 * qualities gathered in the info, and reports the value most tracks agree on.
 */
#include "flux_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace d88 {

namespace {

std::size_t readStored(const void* from, std::int64_t position, unsigned char* dest,
                       std::size_t size, int& error) {
    // The context must be the StoredBytes that storedFluxFile put there; only its address is kept.
    return static_cast<const StoredBytes*>(from)->read(position, dest, size, error);
}

}  // namespace

FluxFile storedFluxFile(const StoredBytes& stored) {
    return FluxFile{readStored, &stored, stored.end()};
}

FluxRoom& fluxRoom() {
    // cppcheck-suppress unassignedVariable ; filled by each listing
    static FluxRoom room;
    return room;
}

// The list must come cleared: sectors are appended from list.count on, while their data is copied
// to the start of list.decoded.
void presentFluxTrack(FluxRoom& room, const TrackRequest& request, TrackSectors& list) {
    decodeFluxTrack(room.flux, room.scratch, room.sectors);
    const FluxSectors& found = room.sectors;
    const DecodedTrack& track = found.track;
    const FluxQuality& q = found.quality;
    TrackQuality& quality = list.quality;
    quality.stored = true;
    quality.indexed = q.indexed;
    quality.tooLong = q.tooLong;
    quality.mfm = q.rate.mfm;
    quality.revolutions = q.revolutions;
    quality.decoded = q.decoded;
    quality.goodFirst = q.goodFirst;
    quality.goodLater = q.goodLater;
    quality.neverGood = q.neverGood;
    quality.cellUnits = static_cast<std::uint32_t>(q.measuredCell);
    // In sixteenths of a ns, 32 bits reach about 268 ms. A turn at 300 rpm, 200 ms, is
    // 3,200,000,000 and fits; a longer one than the limit is held at it instead of wrapping to a
    // short, fast turn.
    quality.revolutionUnits = q.revolutionUnits < 0xFFFFFFFF
                                  ? static_cast<std::uint32_t>(q.revolutionUnits)
                                  : 0xFFFFFFFFu;
    // Copied as one block, whatever the limit leaves out, so that offsets into the track's data
    // hold in list.decoded too.
    std::memcpy(list.decoded, track.data, static_cast<std::size_t>(track.used));
    for (int i = 0; i < track.count && list.count < request.limit; ++i) {
        const DecodedSector& s = track.sectors[i];
        presentDecoded(s, list.sectors[list.count]);
        // A sector that is still bad is not marked, whichever revolution it came from. The bit
        // goes by the sector's place in the list: sector 10 is bit 2 of byte 1.
        if (found.revolution[i] > 0 && s.status == kStatusNormal) {
            quality.later[list.count / 8] =
                static_cast<std::uint8_t>(quality.later[list.count / 8] | 1 << (list.count % 8));
        }
        ++list.count;
    }
}

namespace {

// The most common value among the tracks' own, where one is told.
template <typename Value>
std::uint32_t mostCommon(const ContainerInfo& info, Value value) {
    // A value of 0 means the track tells nothing and has no vote; when no track tells, the result
    // is 0. On a tie the value met on the lowest track stays, as only a higher count replaces it.
    std::uint32_t best = 0;
    int bestCount = 0;
    for (int t = 0; t < kMaxTracks; ++t) {
        const std::uint32_t v = value(info.quality[t]);
        if (v == 0) continue;
        int count = 0;
        for (int u = 0; u < kMaxTracks; ++u) count += value(info.quality[u]) == v ? 1 : 0;
        if (count > bestCount) {
            best = v;
            bestCount = count;
        }
    }
    return best;
}

}  // namespace

void describeFluxTracks(const ContainerInfo& info, char* text, std::size_t size) {
    const auto stored = static_cast<int>(std::count_if(
        info.quality, info.quality + kMaxTracks, [](const TrackQuality& q) { return q.stored; }));
    const std::uint32_t revolutions =
        mostCommon(info, [](const TrackQuality& q) { return std::uint32_t{q.revolutions}; });
    // The data rate, in kbit/s: a cell is half a bit; MFM tracks only where any.
    const std::uint32_t kbps = mostCommon(info, [](const TrackQuality& q) {
        if (q.cellUnits == 0) return std::uint32_t{0};
        // A second is 16,000,000,000 units and a bit takes two cells: a cell of 16,000 units (1
        // µs) gives 500,000 bits a second.
        const std::uint64_t rate = 16000000000ULL / 2 / q.cellUnits;  // bits a second
        // Rounding to whole kbit/s lets tracks that differ slightly vote alike. The lowest bit
        // carries the encoding, so rate and encoding are voted on together: 500 kbit/s in MFM is
        // 1001, in FM 1000.
        return static_cast<std::uint32_t>((rate + 500) / 1000) * 2 + (q.mfm ? 1 : 0);
    });
    // The speed, in hundredths of a turn a minute.
    const std::uint32_t rpm = mostCommon(info, [](const TrackQuality& q) {
        if (q.revolutionUnits == 0) return std::uint32_t{0};
        // A turn of 3,200,000,000 units gives 30000, that is 300.0 rpm. The last digit is dropped
        // to 0 so that tracks agree to a tenth: 35992 becomes 35990, told as 359.9 rpm.
        return static_cast<std::uint32_t>(6000ULL * 16000000000ULL / q.revolutionUnits / 10 * 10);
    });
    char rate[48] = "no cell rate found";
    // With 0, no track having told a rate, the words set above stand; the speed below works the
    // same way.
    if (kbps != 0) {
        (void)std::snprintf(rate, sizeof rate, "%s %u kbit/s", (kbps & 1) != 0 ? "MFM" : "FM",
                            kbps / 2);
    }
    char speed[48] = "no index";
    if (rpm != 0) {
        (void)std::snprintf(speed, sizeof speed, "%u.%u rpm", rpm / 100, rpm / 10 % 10);
    }
    (void)std::snprintf(text, size, ", %d track%s, %u revolution%s, %s, %s", stored,
                        stored == 1 ? "" : "s", revolutions, revolutions == 1 ? "" : "s", rate,
                        speed);
}

}  // namespace d88
