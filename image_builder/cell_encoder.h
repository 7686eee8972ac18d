// Tracks written as the bit cells a floppy drive reads: IBM FM and MFM, with
// their gaps, syncs, address marks and CRCs, packed as the reader's
// decodeCells takes them (the first cell the most significant bit of the
// first byte). A sector can be made to carry a wrong CRC or a deleted mark.
#ifndef TESTING_CELL_ENCODER_H
#define TESTING_CELL_ENCODER_H

#include <cstdint>
#include <vector>

#include "formats/bitcells.h"
#include "image_builder.h"

namespace imagebuilder {

struct CellSector {
    std::uint8_t c, h, r, n;
    Bytes data;               // written as its data field (128 << n bytes normally)
    bool deleted = false;     // deleted data mark
    bool badDataCrc = false;  // write a wrong data CRC
    bool badIdCrc = false;    // write a wrong ID CRC
};

// One revolution of a track in IBM FM or MFM (gaps, sync, marks, CRCs),
// cellsPerRevolution cells long: padded with gap, or cut there where the
// fields do not fit. A cell is one clock or data half of a bit, so 500 kbps
// MFM at 360 rpm is 2 * 500000 * 60 / 360 = 166,666 cells. Gap 3 shrinks
// (to 8 bytes at least) so that the sectors fit.
struct Cells {
    Bytes bits;
    std::int64_t count;
};
Cells encodeTrackCells(const std::vector<CellSector>& sectors, d88::CellEncoding encoding,
                       std::int64_t cellsPerRevolution);

// The cells with each one written twice as long: a 1 as 1 0, a 0 as 0 0;
// FM at half the rate of the cells a file stores, as an FM track 0 is
// kept among MFM tracks.
Cells doubledCells(const Cells& cells);

// The cells of the software's tracks: FM at 250 kbps for a track of
// single-density sectors, MFM at 500 kbps otherwise, at 360 rpm. A
// sector's status 0xB0 (a data CRC error) or 0xA0 (an ID CRC error) is
// written as a wrong CRC.
constexpr std::int64_t kCells2hd = 166666;
constexpr std::int64_t kCellsFm2hd = 83333;
std::vector<CellSector> cellSectorsOf(const Track& track);

// ------------------------------------------------- HFE and HxC MFM files
//
// Each cylinder up to the disk's last, both sides, 500 kbps at 360 rpm:
// every side of kTrackCells cells. A track of single-density sectors (and
// track 0, with fmTrack0) is FM at 250 kbps, each of its cells written
// twice as long. A track the disk does not hold is all gap.
constexpr std::int64_t kTrackCells = (kCells2hd + 7) / 8 * 8;

struct HfeOptions {
    int version = 1;                // 1, or 3: the same cells among opcodes
    bool fmTrack0 = true;           // track 0 (C 0 H 0) is FM
    bool alternateEncoding = true;  // the header says so for track 0 (else it says MFM)
};
Bytes buildHfe(const Disk& disk, const HfeOptions& options = {});

// HxC MFM: no encoding is stored; the tracks are the same as HFE's.
Bytes buildHxcMfm(const Disk& disk, bool fmTrack0 = true);

// The cells of one track of such a file.
Cells trackCellsOf(const Disk& disk, int track, bool fmTrack0);

}  // namespace imagebuilder

#endif
