// A flux track decoded to sectors, revolution by revolution.
//
// The cell rate is found from the track's first revolution. Each
// revolution goes through the clock recovery and the IBM decoder on its
// own, and each sector is taken from the first revolution in which its ID
// and data CRCs are good; a sector never read good is the best of its
// reads (the one holding most data, the first of those) with the CRC-error
// status. A revolution is matched to those before it by the sectors' IDs:
// the k-th sector of an ID in one revolution is the k-th of that ID in
// another. A track read as one long revolution (its dump has no index)
// passes the same sectors several times: there every read of an ID is one
// sector. The sectors keep the order of their places in the revolution.
//
// Revolutions after the first are decoded only while they can still
// change something: while a sector is bad, or the revolutions so far met
// an ID whose CRC was bad or whose data never came; and at most
// kMaxDecodedRevolutions of them, which bounds the time a track takes
// whatever its dump holds.
//
// An encoding whose cells hold no address mark at all is tried again as
// the other, at the same flux times (an FM cell is two MFM cells long).
#ifndef D88_FLUX_FLUX_DECODE_H
#define D88_FLUX_FLUX_DECODE_H

#include <cstdint>

#include "flux/clock_recovery.h"
#include "flux/flux_track.h"
#include "formats/bitcells.h"

namespace d88 {

constexpr int kMaxDecodedRevolutions = 5;

// How a track's sectors came out of its revolutions.
struct FluxQuality {
    CellRate rate;  // as found; mfm as decoded
    // The cell as the loop kept it over the first revolution: its time over
    // its cells, in flux units.
    std::int64_t measuredCell = 0;
    std::int64_t revolutionUnits = 0;  // the first revolution's time, index to index; 0 unindexed
    std::uint8_t revolutions = 0;      // held in the dump
    std::uint8_t decoded = 0;          // decoded before nothing more could change
    bool indexed = false;
    bool tooLong = false;        // refused: more flux than kMaxTrackFlux
    std::uint8_t goodFirst = 0;  // sectors good on the first revolution
    std::uint8_t goodLater = 0;  // good on a later one only
    std::uint8_t neverGood = 0;  // good on none
};

// The sectors of a track and, for each, the revolution it was taken from.
struct FluxSectors {
    DecodedTrack track;
    std::uint8_t revolution[kMaxTrackRecords] = {};
    FluxQuality quality;
};

// The room the decoding works in: the cells of one revolution and the
// sectors of one.
struct FluxScratch {
    CellBuffer cells;
    DecodedTrack revolution;
};

// Decodes flux into sectors.
void decodeFluxTrack(const FluxTrack& flux, FluxScratch& scratch, FluxSectors& out);

}  // namespace d88

#endif
