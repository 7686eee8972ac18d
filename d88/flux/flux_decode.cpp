/*
 * Decodes the flux of a track revolution by revolution and merges the reads into one list of
 * sectors, holding for each the first good read or, until one comes, the longest bad one. The
 * first revolution settles encoding and cell length for those that follow. Each revolution is
 * decoded into the same scratch buffers, so its sectors' data must be copied into the merged track
 * before the next overwrites them. The merged sectors stay in order of their ID's cell, and the
 * revolution array runs parallel to them. Decoding stops early once nothing is bad or missed.
 */
#include "flux/flux_decode.h"

#include <cstring>

namespace d88 {

namespace {

bool isGood(const DecodedSector& s) {
    return s.status == kStatusNormal;
}

bool sameId(const DecodedSector& a, const DecodedSector& b) {
    return std::memcmp(a.id, b.id, 4) == 0;
}

// The sector of merged that is the k-th of s's ID, or -1.
int matchOf(const DecodedTrack& merged, const DecodedSector& s, int k) {
    for (int i = 0; i < merged.count; ++i) {
        if (!sameId(merged.sectors[i], s)) continue;
        // With k = 1 the first sector of this ID only lowers k to 0, and the second is returned.
        if (k-- == 0) return i;
    }
    return -1;
}

// How many sectors before index i of t carry its ID.
int ordinalOf(const DecodedTrack& t, int i) {
    // On a track with the IDs 1, 2, 1 the ordinals are 0, 0, 1, which keeps two sectors of the
    // same ID apart when revolutions are merged.
    int k = 0;
    for (int j = 0; j < i; ++j) k += sameId(t.sectors[j], t.sectors[i]) ? 1 : 0;
    return k;
}

// Copies s's data from its revolution into merged's data; false when it
// has no room left.
bool takeData(DecodedTrack& merged, const DecodedTrack& from, DecodedSector& s, std::int32_t reuse,
              std::uint16_t reuseLength) {
    // The old place is overwritten when the new data fits. A new sector comes with a reuse length
    // of 0, so only an empty one passes here, and nothing is copied.
    if (s.length <= reuseLength) {
        std::memcpy(merged.data + reuse, from.data + s.dataAt, s.length);
        s.dataAt = static_cast<std::uint32_t>(reuse);
        return true;
    }
    if (s.length > kDecodedTrackBytes - merged.used) return false;
    std::memcpy(merged.data + merged.used, from.data + s.dataAt, s.length);
    // Until here dataAt pointed into the revolution's data, so the copy must come first.
    s.dataAt = static_cast<std::uint32_t>(merged.used);
    merged.used += s.length;
    return true;
}

// Puts a sector new to the merged track at its place by its cell.
void insertSector(FluxSectors& out, const DecodedTrack& from, DecodedSector s, int revolution) {
    DecodedTrack& merged = out.track;
    if (merged.count >= kMaxTrackRecords) {
        ++merged.droppedSectors;
        return;
    }
    // Runs before any entry moves, so a sector without room leaves the list as it was.
    if (!takeData(merged, from, s, 0, 0)) {
        ++merged.droppedSectors;
        return;
    }
    int at = merged.count;
    while (at > 0 && merged.sectors[at - 1].idCell > s.idCell) --at;
    // Shifts from the end so that no entry is overwritten before it has moved.
    for (int i = merged.count; i > at; --i) {
        merged.sectors[i] = merged.sectors[i - 1];
        out.revolution[i] = out.revolution[i - 1];
    }
    merged.sectors[at] = s;
    out.revolution[at] = static_cast<std::uint8_t>(revolution);
    ++merged.count;
}

// Takes a read of a sector already held where it is better: good where the
// one held is bad, or bad and holding more data than the bad one held.
void improveSector(FluxSectors& out, const DecodedTrack& from, DecodedSector s, int i,
                   int revolution) {
    DecodedSector& held = out.track.sectors[i];
    if (isGood(held)) return;
    if (!isGood(s) && s.length <= held.length) return;
    // Keeping the held cell keeps the list sorted without moving the entry.
    s.idCell = held.idCell;
    if (!takeData(out.track, from, s, static_cast<std::int32_t>(held.dataAt), held.length)) return;
    held = s;
    out.revolution[i] = static_cast<std::uint8_t>(revolution);
}

void mergeRevolution(FluxSectors& out, const DecodedTrack& rev, int revolution, bool oneSector) {
    for (int i = 0; i < rev.count; ++i) {
        const DecodedSector& s = rev.sectors[i];
        // Without an index all reads of an ID count as one sector, since such a stretch may pass
        // it repeatedly.
        const int match = matchOf(out.track, s, oneSector ? 0 : ordinalOf(rev, i));
        if (match < 0) {
            insertSector(out, rev, s, revolution);
        } else {
            improveSector(out, rev, s, match, revolution);
        }
    }
    out.track.badIdCrcs += rev.badIdCrcs;
    out.track.idsWithoutData += rev.idsWithoutData;
    out.track.cutSectors += rev.cutSectors;
    out.track.indexMarks += rev.indexMarks;
    out.track.droppedSectors += rev.droppedSectors;
    out.track.marksFound = out.track.marksFound || rev.marksFound;
}

bool allGood(const DecodedTrack& t) {
    // An empty track counts as good, so a first revolution without sectors or faulty IDs ends the
    // decoding.
    for (int i = 0; i < t.count; ++i) {
        if (!isGood(t.sectors[i])) return false;
    }
    return true;
}

// Cells of revolution r, decoded as encoding.
void decodeRevolution(const FluxTrack& flux, int r, std::int64_t cell, bool mfm,
                      FluxScratch& scratch) {
    const std::int32_t from = flux.start[r];
    recoverCells(flux.flux + from, flux.start[r + 1] - from, cell, scratch.cells);
    clearDecodedTrack(scratch.revolution);
    decodeCells(scratch.cells.bits, scratch.cells.count, mfm ? CellEncoding::mfm : CellEncoding::fm,
                scratch.revolution);
}

std::int64_t timeOf(const FluxTrack& flux, int r) {
    // Needs 64 bits: 200 ms are 3,200,000,000 units of 1/16 ns.
    std::int64_t units = 0;
    for (std::int32_t i = flux.start[r]; i < flux.start[r + 1]; ++i) units += flux.flux[i];
    return units;
}

void countQuality(FluxSectors& out) {
    FluxQuality& q = out.quality;
    for (int i = 0; i < out.track.count; ++i) {
        if (!isGood(out.track.sectors[i])) {
            ++q.neverGood;
        } else if (out.revolution[i] == 0) {
            ++q.goodFirst;
        } else {
            ++q.goodLater;
        }
    }
}

}  // namespace

void decodeFluxTrack(const FluxTrack& flux, FluxScratch& scratch, FluxSectors& out) {
    clearDecodedTrack(out.track);
    out.quality = FluxQuality();
    FluxQuality& q = out.quality;
    q.tooLong = flux.tooLong;
    q.indexed = flux.indexed;
    q.revolutions = static_cast<std::uint8_t>(flux.revolutions);
    if (flux.revolutions == 0) return;
    const std::int32_t firstCount = flux.start[1] - flux.start[0];
    q.rate = findCellRate(flux.flux + flux.start[0], firstCount);
    if (flux.indexed) q.revolutionUnits = timeOf(flux, 0);
    if (!q.rate.found) return;
    bool mfm = q.rate.mfm;
    std::int64_t cell = q.rate.cell;
    const int revolutions =
        flux.revolutions < kMaxDecodedRevolutions ? flux.revolutions : kMaxDecodedRevolutions;
    for (int r = 0; r < revolutions; ++r) {
        decodeRevolution(flux, r, cell, mfm, scratch);
        if (r == 0 && !scratch.revolution.marksFound) {
            // No mark as this encoding: the other, whose cell is half or
            // twice as long.
            const bool otherMfm = !mfm;
            // Both readings share the shortest interval: 64,000 units are one FM cell, or two MFM
            // cells of 32,000.
            const std::int64_t otherCell = otherMfm ? cell / 2 : cell * 2;
            decodeRevolution(flux, r, otherCell, otherMfm, scratch);
            if (scratch.revolution.marksFound) {
                mfm = otherMfm;
                cell = otherCell;
            }
        }
        if (r == 0 && scratch.cells.count > 0) {
            // Follows the retry, because the count must be that of the cells last recovered.
            q.measuredCell = timeOf(flux, 0) / scratch.cells.count;
        }
        mergeRevolution(out, scratch.revolution, r, !flux.indexed);
        q.decoded = static_cast<std::uint8_t>(r + 1);
        // A sector whose ID was bad or had no data may be absent from the list, where allGood
        // can't notice it. These counts add up over the revolutions, so one such fault keeps the
        // loop going to its limit.
        const bool missed = out.track.badIdCrcs > 0 || out.track.idsWithoutData > 0;
        if (allGood(out.track) && !missed) break;
    }
    q.rate.mfm = mfm;
    q.rate.cell = cell;
    countQuality(out);
}

}  // namespace d88
