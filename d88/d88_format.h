// Layout of a D88 floppy-disk image file and the decoding of its fields.
//
// A D88 file is one or more disk images laid end to end. Each disk starts
// with a 688-byte header (name, media byte, disk size, track table); each
// track is a run of sectors, a 16-byte sector record followed by its data.
// Every multi-byte integer is little-endian and unsigned, and is assembled
// here byte by byte so that nothing depends on the host's byte order.
#ifndef D88_D88_FORMAT_H
#define D88_D88_FORMAT_H

#include <cstdint>

namespace d88 {

// Disk header.
constexpr int kHeaderSize = 0x2B0;
constexpr int kNameOffset = 0x00;
constexpr int kNameFieldSize = 17;
constexpr int kNameLength = 16;  // bytes of the name field that are kept
constexpr int kWriteProtectOffset = 0x1A;
constexpr int kMediaTypeOffset = 0x1B;
constexpr int kDiskSizeOffset = 0x1C;
constexpr int kTrackTableOffset = 0x20;
constexpr int kMaxTracks = 164;
static_assert(kTrackTableOffset + 4 * kMaxTracks == kHeaderSize,
              "the track table fills the header to its end");

// Some tools write a header of 672 bytes, whose track table has 160
// entries: track 0 then starts at 0x2A0, and what a 164-entry table takes
// for entries 160 to 163 is the first sector record of track 0.
constexpr int kShortHeaderSize = 0x2A0;
constexpr int kShortHeaderTracks = 160;
static_assert(kTrackTableOffset + 4 * kShortHeaderTracks == kShortHeaderSize,
              "the short track table fills the short header");

// How many of a header's 164 entries (as stored, trackOffsets[0] to [163])
// are track offsets: 160 for a 672-byte header, 164 otherwise. A header is
// taken for one of 672 bytes when the smallest nonzero offset among the
// first 160 entries is 0x2A0 and nothing else points into the 16 bytes
// from there, which are then track 0's first record: no entry of the first
// 160 points past 0x2A0 into them, and none of entries 160 to 163, which
// are those bytes, points into them at all.
std::int32_t trackEntryCount(const std::uint32_t* trackOffsets);

// The size of a header whose table has this many entries: 672 or 688.
constexpr std::int32_t headerSizeFor(std::int32_t trackEntries) {
    return trackEntries == kShortHeaderTracks ? kShortHeaderSize : kHeaderSize;
}

// Values of the media byte.
constexpr int kMedia2D = 0x00;
constexpr int kMedia2DD = 0x10;
constexpr int kMedia2HD = 0x20;
constexpr int kMedia1D = 0x30;
constexpr int kMedia1DD = 0x40;

// The write-protect byte of a protected disk; 0 when it is not protected.
constexpr int kWriteProtected = 0x10;

// Sector record.
constexpr int kSectorRecordSize = 16;
constexpr int kRecordC = 0;
constexpr int kRecordH = 1;
constexpr int kRecordR = 2;
constexpr int kRecordN = 3;
constexpr int kRecordSectorCountOffset = 4;
constexpr int kRecordDensityOffset = 6;
constexpr int kRecordDeletedOffset = 7;
constexpr int kRecordStatusOffset = 8;
constexpr int kRecordDataLengthOffset = 14;

// The density byte: 0x00 for double density (MFM), 0x40 for single (FM).
constexpr int kDensityDouble = 0x00;
constexpr int kDensitySingle = 0x40;

// The deleted-data byte: 0x00 for normal data, 0x10 for a deleted-data mark.
constexpr int kDeletedData = 0x10;

// The status byte: what the controller said when the sector was read.
constexpr int kStatusNormal = 0x00;
constexpr int kStatusDeletedData = 0x10;
constexpr int kStatusIdCrcError = 0xA0;
constexpr int kStatusDataCrcError = 0xB0;
constexpr int kStatusNoAddressMark = 0xE0;
constexpr int kStatusNoDataMark = 0xF0;

// A file holds at most this many disks; later ones are not seen.
constexpr int kMaxDisks = 64;

// Offsets and sizes are held in signed 32-bit values: no disk starts, and
// no walk through a track reads, at 2 GiB or more into the image.
constexpr std::int64_t kTwoGiB = std::int64_t{1} << 31;

// Size codes whose sector length 128 << N still fits a signed 32-bit value.
constexpr int kMaxSizeCode = 23;

constexpr std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

constexpr std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace d88

#endif
