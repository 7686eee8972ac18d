// What HFE and HxC MFM files store, read from their bytes: the header,
// where each track's cells lie, and the cells of one side of a track
// turned into the decoder's packing (the first cell the most significant
// bit of the first byte).
//
// HFE (version 1 "HXCPICFE", version 3 "HXCHFEV3"): a 512-byte header; at
// its block 'track list' one entry of 4 bytes for each cylinder (the
// track's first 512-byte block, its length in bytes); a track's bytes are
// 512-byte blocks whose first 256 bytes are side 0's and the other 256
// side 1's, each byte holding 8 cells from its least significant bit on.
// Version 3 also writes opcodes among the cells: bytes whose high nibble
// (read from bit 0 up) is F.
//
// HxC MFM ("HXCMFM"): a 19-byte header; at its track list one descriptor
// of 11 bytes for each track of each side (cylinder, side, length and
// position in bytes); a track's bytes are its cells from bit 7 down.
#ifndef D88_FORMATS_CELL_IMAGES_H
#define D88_FORMATS_CELL_IMAGES_H

#include <cstddef>
#include <cstdint>

#include "bitcells.h"

namespace d88 {

// ------------------------------------------------------------------ HFE

constexpr std::size_t kHfeHeaderSize = 26;  // the fields; the header takes a block
constexpr std::int64_t kHfeBlockSize = 512;
constexpr std::int64_t kHfeSideHalf = 256;
constexpr std::size_t kHfeTrackEntrySize = 4;

// The track encodings an HFE header names.
enum class HfeEncoding : std::uint8_t {
    isoIbmMfm = 0,
    amigaMfm = 1,
    isoIbmFm = 2,
    emuFm = 3,
    unknown = 0xFF,
};

struct HfeHeader {
    int version = 0;   // 1 or 3
    int revision = 0;  // the revision byte: 0 for version 1
    int tracks = 0;    // cylinders
    int sides = 0;
    std::uint8_t encoding = 0;  // an HfeEncoding, or another maker's code
    std::uint32_t bitRate = 0;  // kbps
    std::uint32_t rpm = 0;
    std::uint8_t interfaceMode = 0;
    std::uint32_t trackListBlock = 0;
    bool writeAllowed = false;
    // Track 0's own encoding for each side, where the header gives one
    // (its alternate-encoding byte 0x00).
    bool track0Alternate[2] = {};
    std::uint8_t track0Encoding[2] = {};
};

// The header from the file's first bytes; false when they are not an HFE
// header with tracks, one or two sides and a track list. "HXCPICFE" of a
// revision other than 0 (version 2) is read as version 1.
bool readHfeHeader(const unsigned char* bytes, std::size_t length, HfeHeader& header);

// The encoding HFE says a side of a cylinder is in.
std::uint8_t hfeTrackEncoding(const HfeHeader& header, int cylinder, int side);

// Where a cylinder's bytes lie: from its block on, length bytes (both
// sides). entry is its 4 bytes in the track list.
struct CellTrackPlace {
    std::int64_t position = 0;
    std::int64_t length = 0;
};
CellTrackPlace hfeTrackPlace(const unsigned char* entry);

// Turns the bytes of one HFE track, block after block, into the cells of
// one side, bounded by the room given. Version 3's opcodes are obeyed:
// NOP and SETINDEX stand for no cells, SETBITRATE's argument is passed
// over (the cells are decoded by their order, not their time), SKIPBITS
// drops the first cells of the byte after its argument, RAND stands for
// cells of no flux.
class HfeSideCells {
public:
    // trackLength: the track's length field, both sides' bytes.
    HfeSideCells(int version, int side, std::int64_t trackLength, unsigned char* cells,
                 std::int64_t roomBytes)
        : version_(version),
          side_(side),
          left_(trackLength / 2),
          cells_(cells),
          room_(roomBytes * 8) {}

    // The track's next block, of which length bytes arrived: the side's
    // half of it, as far as the side's bytes go.
    void addBlock(const unsigned char* block, std::size_t length);

    // The blocks a track of that length takes.
    static std::int64_t blocksOf(std::int64_t trackLength) {
        return (trackLength / 2 + kHfeSideHalf - 1) / kHfeSideHalf;
    }

    std::int64_t count() const { return count_; }
    bool full() const { return count_ >= room_; }
    int opcodes() const { return opcodes_; }

private:
    void addByte(unsigned char b);
    void addCells(unsigned value, int cells);

    int version_;
    int side_;
    std::int64_t left_;  // of the side's bytes
    unsigned char* cells_;
    std::int64_t room_;
    std::int64_t count_ = 0;
    int pending_ = 0;  // an opcode waiting for its argument
    int skip_ = 0;     // cells to drop of the next data byte
    int opcodes_ = 0;
};

// ---------------------------------------------------------------- HxC MFM

constexpr std::size_t kMfmHeaderSize = 19;
constexpr std::size_t kMfmTrackEntrySize = 11;

struct MfmHeader {
    int tracks = 0;
    int sides = 0;
    std::uint32_t rpm = 0;
    std::uint32_t bitRate = 0;
    std::uint8_t interfaceType = 0;
    std::uint32_t trackList = 0;  // the position of the first descriptor
};

bool readMfmHeader(const unsigned char* bytes, std::size_t length, MfmHeader& header);

// A track descriptor: the cylinder and side it is for, and its place.
struct MfmTrackEntry {
    int cylinder = 0;
    int side = 0;
    CellTrackPlace place;
};
MfmTrackEntry mfmTrackEntry(const unsigned char* entry);

// ------------------------------------------------------- decoding a track

// What was made of a track's cells: the encoding its records were found
// in (or none), and whether its FM was stored at twice its rate.
enum class FoundEncoding : std::uint8_t { none, fm, mfm };

// Decodes cells of a track that should hold IBM marks: first as the
// encoding expected, then as the other, then, for FM kept at twice its
// rate among MFM tracks (PC-98 2HD's track 0), at half the cells. The
// cells may be halved in place. Yields what the records were found in.
FoundEncoding decodeIbmTrack(unsigned char* cells, std::int64_t count, CellEncoding expected,
                             DecodedTrack& track);

// Whether an HFE encoding code is one of IBM's, or unknown (tried as IBM).
bool isIbmHfeEncoding(std::uint8_t encoding);

// Its name, for d88info: "IBM MFM", "Amiga MFM", "IBM FM"...
const char* hfeEncodingName(std::uint8_t encoding);

// ------------------------------------------------- what the formats share

// The one buffer a track's cells are read into: 65,536 bytes, 524,288
// cells (a 2HD revolution three times over).
constexpr std::int64_t kTrackCellBytes = 65536;
unsigned char* trackCellBuffer();

// Decodes the cells as decodeIbmTrack does and lists the records found,
// at most request.limit of them, their data in list.decoded; the layout's
// listing also counts what the decoding met.
void listDecodedTrack(unsigned char* cells, std::int64_t count, CellEncoding expected,
                      const TrackRequest& request, TrackSectors& list);

// Counts what the layout's listing of an undecoded track met: one in an
// encoding other than IBM's.
void listOtherEncoding(const TrackRequest& request, TrackSectors& list);

// The counts d88info tells of a bit-cell image.
constexpr std::uint32_t kCellImageCounts =
    countBit(StoredCount::fmTracks) | countBit(StoredCount::mfmTracks) |
    countBit(StoredCount::otherEncodingTracks) | countBit(StoredCount::unmarkedTracks) |
    countBit(StoredCount::idCrcErrors) | countBit(StoredCount::dataCrcErrors) |
    countBit(StoredCount::idsWithoutData);

// d88info's format line after the name: the version, the bit rate, the
// rpm and the encodings the header says.
void describeCellImage(const ContainerInfo& info, char* text, std::size_t size);

// The row of a bit-cell image: HFE's and HxC MFM's differ only in their
// name, the aside, and how they are recognised and listed.
constexpr Format cellImageFormat(const char* name, const char* aside,
                                 Layout (*recognise)(const FileStart&, const StoredBytes&, int&),
                                 void (*listTrack)(const Layout&, const StoredBytes&,
                                                   const TrackRequest&, TrackSectors&,
                                                   int&)) noexcept {
    return {name,      name,      Presentation::sectors, Kind::bitCells, aside,
            recognise, listTrack, describeCellImage,     nullptr,        kCellImageCounts,
            false};
}

}  // namespace d88

#endif
