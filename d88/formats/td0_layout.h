// Teledisk (TD0) images, read from their layout.
//
// A 12-byte file header: "TD" (stored as it is) or "td" (all that follows
// compressed, see td_expand.h), the volume sequence, a check byte, the
// version (decimal tenths: 21 is 2.1), the data rate (0 250, 1 300, 2 500
// kbps; bit 7 every track FM), the drive type, the stepping (bit 7: a
// comment block follows), the DOS allocation flag, the sides, and a
// CRC-16 of the ten bytes before it.
//
// The comment block: a CRC of the eight bytes after it and the comment, the
// comment's length, the date (year - 1900, month 0-11, day) and time, then
// the comment, lines ended by NUL.
//
// Then each track: its sector count (0xFF ends the image), cylinder, head
// (bit 7: the track is FM) and the low byte of a CRC of those three; then
// for each sector C, H, R, N, flags (0x01 a duplicate ID, 0x02 a data CRC
// error, 0x04 deleted data, 0x10 skipped as unallocated by DOS, 0x20 an ID
// with no data, 0x40 data with no ID) and the low byte of a CRC of its
// data. Unless flags 0x30 or N above 7 say there is none, a data block
// follows: its length (2 bytes, counting the encoding byte), the encoding
// and the coded data: 0 the bytes as they are; 1 pairs of a 2-byte count
// and a 2-byte pattern written that many times; 2 runs, each a byte 0
// and a length then as many bytes, or a byte n > 0, a repeat count and
// 2^n bytes written that many times.
//
// Teledisk's CRC is CRC-16 with the polynomial 0xA097, starting at 0.
#ifndef D88_FORMATS_TD0_LAYOUT_H
#define D88_FORMATS_TD0_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "decoded_disk.h"
#include "td_expand.h"

namespace d88 {

constexpr std::size_t kTd0HeaderSize = 12;

std::uint16_t td0Crc(const unsigned char* bytes, std::size_t size, std::uint16_t crc = 0);

// Whether the first bytes of a file are a TD0 header: either signature,
// and a version byte Teledisk wrote (1.0 to 2.x). The CRC is not asked, so
// that a header with a failing one is still read, and said.
bool looksLikeTd0(const unsigned char* head, std::size_t length);

// The encodings met, as bits of Td0Facts::encodings.
constexpr unsigned kTd0RawEncoding = 1;
constexpr unsigned kTd0PatternEncoding = 2;
constexpr unsigned kTd0RunEncoding = 4;

// What a TD0 file says of itself and of its sectors.
struct Td0Facts {
    bool compressed = false;  // "td"
    int version = 0;          // as stored: 21 for 2.1
    int sequence = 0;
    int dataRate = 0;  // the byte as stored
    int driveType = 0;
    int stepping = 0;  // without the comment bit
    int sides = 0;
    bool headerCrcBad = false;
    bool hasComment = false;
    bool commentCrcBad = false;
    unsigned char date[6] = {};       // year - 1900, month 0-11, day, hour, minute, second
    unsigned char comment[256] = {};  // its first bytes, NULs between lines kept
    std::int32_t commentLength = 0;   // of those kept
    std::int32_t commentStored = 0;   // as its length field says
    unsigned encodings = 0;
    std::int32_t tracks = 0;   // track headers read
    std::int32_t sectors = 0;  // sector headers read
    std::int32_t fmTracks = 0;
    std::int32_t crcErrorSectors = 0;  // flagged as read with a data CRC error
    std::int32_t deletedSectors = 0;
    std::int32_t noDataSectors = 0;       // an ID without data: no data presented
    std::int32_t unallocatedSectors = 0;  // not stored: presented as 0xE5
    std::int32_t duplicateSectors = 0;
    std::int32_t badTrackCrcs = 0;   // track headers whose check byte disagrees
    std::int32_t badDataCrcs = 0;    // sectors whose data disagrees with its check byte
    std::int32_t badBlocks = 0;      // data blocks that decode to another length, or unknown
    std::int32_t droppedTracks = 0;  // beyond the tracks a D88 image holds, or a track again
    bool endMarkMet = false;         // the image ends where it says
    std::int32_t cutInTrack = -1;    // the track (its place in the file) the stream ends in
    // Why the file is not read at all, or null.
    const char* refusal = nullptr;
};

// Reads a TD0 file whose header is head (kTd0HeaderSize bytes) and whose
// following bytes pull gives, decoding every sector into the store.
void scanTd0(const unsigned char* head, PullBytes pull, void* context, StoreWriter& store,
             DecodedDisk& disk, Td0Facts& facts);

}  // namespace d88

#endif
