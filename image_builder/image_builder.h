// Builds D88 images in memory for the tests, the fuzz seeds, the demo and
// the benchmark. Every field can be made to lie: a sector's count and data
// length fields, a disk's size field and its track table entries. The same
// disks can be written in the other containers that PC-98 images come in.
#ifndef TESTING_IMAGE_BUILDER_H
#define TESTING_IMAGE_BUILDER_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace imagebuilder {

using Bytes = std::vector<std::uint8_t>;

struct Sector {
    std::uint8_t c = 0;
    std::uint8_t h = 0;
    std::uint8_t r = 1;
    std::uint8_t n = 1;
    std::uint8_t density = 0;  // 0x00 double density, 0x40 single
    std::uint8_t deleted = 0;  // 0x10 for a deleted-data mark
    std::uint8_t status = 0;   // 0x00, or the error the controller gave
    Bytes data;
    std::optional<std::uint16_t> count;       // default: the sectors in the track
    std::optional<std::uint16_t> dataLength;  // default: data.size()
};

struct Track {
    std::vector<Sector> sectors;
};

struct Disk {
    std::string name;  // written raw into the 17-byte name field
    std::uint8_t media = 0;
    std::uint8_t writeProtect = 0;              // 0x10 for a protected disk
    std::map<int, Track> tracks;                // by track index
    std::optional<std::uint32_t> size;          // default: the disk's real length
    std::map<int, std::uint32_t> trackOffsets;  // table entries that lie
    // 0x2B0, a track table of 164 entries; or 0x2A0, as some tools write,
    // a table of 160 entries with track 0 right behind it.
    std::size_t headerSize = 0x2B0;

    Disk& track(int index, Track t) {
        tracks[index] = std::move(t);
        return *this;
    }
};

// The D88 file holding the disks one after another.
Bytes build(const std::vector<Disk>& disks);

// Bytes that tell where they came from: "A t150 c75 h0 r1 |" repeated.
Bytes sectorBytes(char letter, int track, int r, int size);

// Sectors R first..last of one track, and the bytes sectorBytes gives
// them, one after another, for a run that spans several tracks.
struct Span {
    int track;
    int first;
    int last;
};
Bytes spanBytes(char letter, const std::vector<Span>& spans);

// Sectors R first..last of 128 << n bytes, C and H from the track index.
Track sequentialTrack(char letter, int track, int first = 1, int last = 26, int n = 1);

// A sector with this ID and length bytes of fill.
Sector sector(int c, int h, int r, int n, std::size_t length, std::uint8_t fill = 0xE5);

// The sector with its count or data-length field made to say another value.
Sector withCount(Sector s, std::uint16_t count);
Sector withDataLength(Sector s, std::uint16_t length);

// The identification sector: the letter, the 15 bytes of signature, then
// the usual filler.
Sector idSector(std::uint8_t letter, const std::string& signature = ":kestivoPC-9801");

// A whole disk of the software as a 2HD disk: 154 tracks, 26 sectors each,
// 128 bytes on track 0 and 256 on every other; track 1 R 1 identifies it.
// The sectors' bytes carry tag, the letter unless another is given.
Disk softwareDisk(char letter, char tag = 0);

void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// ---------------------------------------------- pieces the tests share

// v as little-endian 16 or 32 bits at `at`.
void put16(Bytes& out, std::size_t at, std::uint32_t v);
void put32(Bytes& out, std::size_t at, std::uint32_t v);

// The bytes with extra bytes of fill after them.
Bytes withTail(Bytes bytes, std::size_t extra, std::uint8_t fill = 0);

// The first size bytes.
Bytes cutTo(Bytes bytes, std::size_t size);

// A disk of one track.
Disk diskWithTrack(int index, Track t);

// Track 0 of two sectors of 256 bytes, R 1 and 2, and the size field as
// given; the disk's real length is kSmallDiskSize.
constexpr std::uint32_t kSmallDiskSize = 0x2B0 + 2 * (16 + 256);
Disk smallDisk(std::uint32_t sizeField);

// Tracks 0 and 1, each sequentialTrack('A', t): kTwoTrackDiskSize bytes.
constexpr std::uint32_t kTwoTrackDiskSize = 0x2B0 + 2 * 26 * (16 + 256);
Disk twoTrackDisk();

// Two disks. Disk 1's size field is 2^32 - 1 and its track 0 entry 2^32 -
// 688, which, taken as a signed offset, points 688 bytes back, at a record
// made to match C 0 H 0 R 1 N 1 inside disk 0's one sector, its data "EVIL".
Bytes trackOffsetBackIntoTheDiskBefore();

// ------------------------------------------------------- the other containers
//
// Each writes the one disk it is given. A container stores 128 << N bytes of
// each sector: the disk's data is cut to that, or padded with 0xE5.

// A container that stores no sector IDs holds, on each of cylinders x 2
// tracks, sectors 1 to `sectors` of 128 << n bytes; with fmTrack0, track 0
// holds 26 sectors of 128 bytes instead. Sector R of track t is the disk's
// sector of that number on that track, or 0xE5 bytes where it has none.
struct Geometry {
    int cylinders = 77;
    int sectors = 26;
    int n = 1;
    bool fmTrack0 = false;
};

// The software's disk with 26 sectors of 256 bytes on track 0 too, as a
// container of one geometry holds it; with 80 cylinders, on tracks 154 to
// 159 as well.
Disk uniformSoftwareDisk(char letter, int cylinders = 77);

// A disk that holds every sector of the geometry, its bytes carrying tag;
// track 0 of fmTrack0 in single density.
Disk geometryDisk(const Geometry& geometry, std::uint8_t media, char tag = 'G');

// A raw image: every track of the geometry, one after another.
Bytes buildRaw(const Disk& disk, const Geometry& geometry);

// A DIP image: 256 bytes of header, then the raw image of 77 cylinders of
// 8 sectors of 1,024 bytes.
Bytes buildDip(const Disk& disk);

// An FDI image: a 4,096-byte header of the geometry's fields, then the raw
// image. The drive type 0x90 is 2HD.
Bytes buildFdi(const Disk& disk, const Geometry& geometry, std::uint32_t driveType = 0x90);

// DCP/DCU and DIM store the tracks that the disk holds (or those given),
// one after another, and mark them in their map (or mark those given).
struct TrackMap {
    std::optional<std::set<int>> stored;
    std::optional<std::set<int>> marked;
};
Bytes buildDcp(const Disk& disk, std::uint8_t mediaType, const Geometry& geometry,
               const TrackMap& map = {});
Bytes buildDim(const Disk& disk, std::uint8_t mediaType, const Geometry& geometry,
               const TrackMap& map = {});

// NFD r0: each track's sectors in its 26 slots, in order; a sector whose C
// is 0xFF is written as an empty slot, and holds no data. The disk's name
// is the comment.
Bytes buildNfdR0(const Disk& disk);

// NFD r1: what a track holds beyond its sectors: the retry copies after a
// sector's data (by the sector's place in the track) and diagnostic
// entries, whose data follows the sectors'.
struct NfdDiagnostic {
    std::uint32_t length = 0;
    std::uint8_t retries = 0;
};
struct NfdR1Track {
    std::map<int, std::uint8_t> retries;
    std::vector<NfdDiagnostic> diagnostics;
};
Bytes buildNfdR1(const Disk& disk, const std::map<int, NfdR1Track>& extras = {});

// FDD: each track's sectors in its 26 entries, with their data after the
// header in track order, or in the reverse order. With fillSectors, a
// sector whose bytes are all one value is stored as that fill byte alone,
// with the data position fillPosition.
struct FddOptions {
    bool reverseData = false;
    bool fillSectors = false;
    std::uint32_t fillPosition = 0xFFFFFFFF;
};
Bytes buildFdd(const Disk& disk, const FddOptions& options = {});

// IMD (ImageDisk): the header line of version, the comment up to 0x1A, then
// each track in index order with its sectors in order. A track's mode says
// FM where its first sector is single density, at 500 kbps on a 2HD disk,
// else 250; a sector's record type says its deleted mark and a data CRC
// error status; with compressFills a sector whose bytes are all one value
// is stored as that byte. Cylinder and head maps are written where a
// sector's C or H differs from the track's, a size table where the
// sectors' lengths differ. A sector with no data is an unavailable record.
struct ImdOptions {
    std::string version = "1.18";
    std::string comment = "written by the image builder";
    bool compressFills = true;
};
Bytes buildImd(const Disk& disk, const ImdOptions& options = {});

// TD0 (Teledisk 2.1): "TD", or with compressed "td" and the rest coded by
// lzhufCompress; a comment block where a comment is given; the sectors'
// data in the encoding asked for (0 as it is, 1 a 2-byte pattern where the
// data is one, else as it is; 2 runs); the flags of a deleted mark, a data
// CRC error and no data; an FM track's head with bit 7.
struct Td0Options {
    bool compressed = false;
    std::string comment = "written by the image builder";
    int encoding = 2;
    int version = 21;
};
Bytes buildTd0(const Disk& disk, const Td0Options& options = {});
std::uint16_t td0Crc(const Bytes& bytes, std::size_t from, std::size_t size);

}  // namespace imagebuilder

#endif
