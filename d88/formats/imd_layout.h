// ImageDisk (IMD) images, read from their layout.
//
// The file opens with a line of text, "IMD 1.18: 24/12/2026 12:00:00"
// (older versions write the same), then a comment, up to the byte 0x1A.
// Then each track: its mode (0 to 2 FM at 500, 300 and 250 kbps, 3 to 5
// MFM at the same), cylinder, head (bit 7: a cylinder map follows, bit 6:
// a head map), sector count and size code (128 << N bytes; 0xFF: a table
// of each sector's size follows, 2 bytes each); the sector number map; the
// cylinder and head maps where flagged; the size table. Then one record a
// sector: its type, 0 the data could not be read (nothing follows), else
// 1 + 2 x error + 4 x deleted... as: 1 data, 2 one byte that fills the
// sector, 3 and 4 the same of deleted data, 5 and 6 of data read with an
// error, 7 and 8 of deleted data read with an error.
#ifndef D88_FORMATS_IMD_LAYOUT_H
#define D88_FORMATS_IMD_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "decoded_disk.h"
#include "td_expand.h"  // PullBytes

namespace d88 {

// Whether the first bytes of a file are an IMD header line: "IMD ", a
// version of digits and dots, a colon.
bool looksLikeImd(const unsigned char* head, std::size_t length);

// What kind of damage ends an IMD file's reading early.
enum class ImdDamage : std::uint8_t {
    none,
    textUnended,   // no 0x1A ends the comment
    tableCut,      // the file ends in a track's header, maps or size table
    dataCut,       // the file ends in a track's sector records
    unknownField,  // a mode, head, size or record type no IMD file holds
};

struct ImdFacts {
    char version[8] = {};  // as written: "1.18"
    char date[24] = {};    // the rest of the header line
    unsigned char comment[256] = {};
    std::int32_t commentLength = 0;  // of those kept
    std::int32_t commentStored = 0;  // up to the 0x1A
    unsigned modes = 0;              // bit m for each track mode m met
    std::int32_t tracks = 0;
    std::int32_t sectors = 0;
    std::int32_t fmTracks = 0;
    std::int32_t unavailableSectors = 0;  // type 0: no record
    std::int32_t compressedSectors = 0;   // one fill byte
    std::int32_t deletedSectors = 0;
    std::int32_t errorSectors = 0;  // read with a data error
    std::int32_t cylinderMaps = 0;
    std::int32_t headMaps = 0;
    std::int32_t sizeTables = 0;
    std::int32_t droppedTracks = 0;  // beyond the tracks a D88 image holds, or a track again
    // Where the file stops making sense, or its end cuts a track: empty
    // when every track is whole.
    char damage[80] = {};
    ImdDamage damageKind = ImdDamage::none;
    int damageTrack = 0;  // its place in the file, from 0
    const char* refusal = nullptr;
};

// Reads an IMD file from its start, which pull gives, decoding every
// sector into the store.
void scanImd(PullBytes pull, void* context, StoreWriter& store, DecodedDisk& disk, ImdFacts& facts);

}  // namespace d88

#endif
