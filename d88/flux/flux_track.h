// One track of a flux dump: the times between its flux transitions, for
// every revolution the dump holds, in one fixed buffer.
//
// A flux reader (SCP, KryoFlux) fills a FluxTrack from its file; the clock
// recovery turns each revolution into bit cells. Times are kept in
// sixteenths of a nanosecond, whatever the sample clock of the dump, so
// that everything after the parser is the same for every format.
#ifndef D88_FLUX_FLUX_TRACK_H
#define D88_FLUX_FLUX_TRACK_H

#include <cstdint>

namespace d88 {

// The flux transitions one track holds, all its revolutions together:
// 1,048,576 (4 MiB of times). A 2HD track (500 kbit/s MFM) has some 80,000
// a revolution, so five revolutions need under 400,000; a track with more
// is refused whole.
constexpr std::int32_t kMaxTrackFlux = 1 << 20;
// The revolutions of one track that are read; later ones are left.
constexpr int kMaxRevolutions = 32;
// Sixteenths of a nanosecond: the unit of every time in a FluxTrack.
constexpr std::int64_t kFluxUnitsPerNs = 16;

struct FluxTrack {
    // The time from each flux transition to the next, in time order, in
    // sixteenths of a nanosecond; a longer time than 32 bits hold is held
    // as the longest they do.
    std::uint32_t flux[kMaxTrackFlux];
    std::int32_t count = 0;
    // Revolution r is flux[start[r]] to flux[start[r + 1] - 1]: the
    // transitions from one index to the next. A track whose dump has no two
    // indexes holds one revolution, all its flux, and indexed is false.
    std::int32_t start[kMaxRevolutions + 1] = {};
    int revolutions = 0;
    bool indexed = false;
    // The dump holds more flux than the buffer: nothing of it is kept.
    bool tooLong = false;
    // Room for the parser's reads of the file.
    unsigned char chunk[65536];

    void clear() {
        count = 0;
        revolutions = 0;
        start[0] = 0;
        indexed = false;
        tooLong = false;
    }
    // Appends one time; false, marking the track too long, when full.
    bool add(std::uint32_t time) {
        if (count >= kMaxTrackFlux) {
            tooLong = true;
            return false;
        }
        flux[count++] = time;
        return true;
    }
    // Ends the revolution that runs up to the flux added last.
    void endRevolution() {
        if (revolutions < kMaxRevolutions) start[++revolutions] = count;
    }
};

// The time of ticks of a sample clock of unitsPerTickQ16 / 65536 units a
// tick, in units, at most what 32 bits hold. Ticks past 2^30 (26 s at
// 25 ns) mean nothing more and are taken as 2^30.
constexpr std::uint32_t fluxUnits(std::uint64_t ticks, std::uint64_t unitsPerTickQ16) {
    const std::uint64_t held = ticks < (std::uint64_t{1} << 30) ? ticks : std::uint64_t{1} << 30;
    const std::uint64_t units = (held * unitsPerTickQ16) >> 16;
    return units < 0xFFFFFFFFu ? static_cast<std::uint32_t>(units) : 0xFFFFFFFFu;
}

}  // namespace d88

#endif
