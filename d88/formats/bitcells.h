// IBM FM and MFM tracks decoded from their bit cells into sector records.
//
// A track is a stream of cells, each a clock or a data half of a bit: a 1
// is a flux transition. A byte takes 16 cells, clock then data for each of
// its bits from the most significant; its data bits are the odd cells. FM
// writes every clock; MFM writes a clock only between two 0 data bits. The
// address marks break those rules so that no data can imitate them:
//
//   MFM  A1 A1 A1 (clock missing between bits 4 and 5: cells 4489) then
//        FE an ID, FB data, F8 deleted data; C2 C2 C2 (cells 5224) FC the
//        index mark
//   FM   FE, FB/FA, F8/F9 with the clock byte C7; FC with the clock D7
//
// An ID field is C H R N and a CRC; a data field 128 << N bytes and a CRC.
// The CRC is CRC-16-CCITT (polynomial 0x1021, from 0xFFFF) over the field
// from its first sync byte (MFM) or its mark (FM). A controller looks for
// the data mark only a short way after the ID it belongs to, and so does
// this decoder; an ID that finds none is counted, not kept.
#ifndef D88_FORMATS_BITCELLS_H
#define D88_FORMATS_BITCELLS_H

#include <cstdint>

#include "d88_format.h"
#include "formats/format.h"

namespace d88 {

enum class CellEncoding : std::uint8_t { fm, mfm };

// One sector found on a track.
struct DecodedSector {
    unsigned char id[4];    // C, H, R, N from its ID field
    unsigned char density;  // kDensitySingle for FM, kDensityDouble for MFM
    unsigned char deleted;  // kDeletedData where the data mark is the deleted one
    unsigned char status;   // kStatusNormal, or kStatusDataCrcError
    std::uint16_t length;   // data bytes held: 128 << N, fewer where the cells end
    std::uint32_t dataAt;   // where its data starts in DecodedTrack::data
    std::int64_t idCell;    // the cell at which its ID address mark starts
};

// kDecodedTrackBytes (format.h): the data of one track, at most.

struct DecodedTrack {
    DecodedSector sectors[kMaxTrackRecords];  // in the order found
    int count = 0;
    unsigned char data[kDecodedTrackBytes];
    std::int32_t used = 0;    // bytes of data used
    int badIdCrcs = 0;        // ID fields dropped for a bad CRC
    int badDataCrcs = 0;      // sectors kept with kStatusDataCrcError
    int idsWithoutData = 0;   // IDs with a good CRC and no data field after them
    bool marksFound = false;  // any IBM address mark at all (false: not IBM, or blank)
    // Beyond the agreed fields:
    int indexMarks = 0;      // index address marks met
    int cutSectors = 0;      // data fields the end of the cells (or of data) cut short
    int droppedSectors = 0;  // sectors beyond kMaxTrackRecords, not kept
};

// Empties track for another decoding: no sectors, no data, no counts.
void clearDecodedTrack(DecodedTrack& track);

// A decoded sector as a listing presents it: its data at its place in the
// track's data, which the listing copies whole into its decoded bytes.
void presentDecoded(const DecodedSector& sector, PresentedSector& presented);

// Cells of one revolution (or any stretch) of a track, in time order:
// cell i is (cells[i >> 3] >> (7 - (i & 7))) & 1 (first cell = most
// significant bit of byte 0). Appends every record found to track.
// Bounded: linear in count, no heap.
void decodeCells(const unsigned char* cells, std::int64_t count, CellEncoding encoding,
                 DecodedTrack& track);

// CRC-16-CCITT of size bytes, carried on from crc (0xFFFF to begin).
std::uint16_t crc16Ccitt(const unsigned char* bytes, std::int64_t size, std::uint16_t crc);

}  // namespace d88

#endif
