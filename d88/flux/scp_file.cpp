/*
 * Reads SCP images in steps: decodeScpHeader takes the fields and the track table from the file's
 * first bytes, scpEntry turns a cylinder and head into a table entry, and readScpTrack follows
 * that entry's offset to the track header and its flux. Each revolution's times are scaled from
 * ticks to units and appended to the one FluxTrack, whose chunk serves as the read buffer. Any
 * status but read leaves the track without flux. scpChecksum stands apart and walks the file on
 * its own.
 */
#include "scp_file.h"

#include <cstring>

namespace d88 {

namespace {

constexpr std::size_t kVersionOffset = 3;
constexpr std::size_t kDiskTypeOffset = 4;
constexpr std::size_t kRevolutionsOffset = 5;
constexpr std::size_t kFirstTrackOffset = 6;
constexpr std::size_t kLastTrackOffset = 7;
constexpr std::size_t kFlagsOffset = 8;
constexpr std::size_t kCellWidthOffset = 9;
constexpr std::size_t kHeadsOffset = 10;
constexpr std::size_t kResolutionOffset = 11;
constexpr std::size_t kChecksumOffset = 12;
constexpr std::size_t kTableOffset = 0x10;

// With five revolutions, a track header and its entries take 4 + 5 x 12 = 64 bytes.
constexpr std::size_t kTrackHeaderSize = 4;
constexpr std::size_t kRevolutionEntrySize = 12;
constexpr std::size_t kIndexTimeOffset = 0;
constexpr std::size_t kFluxCountOffset = 4;
constexpr std::size_t kDataOffset = 8;

// A tick of resolution 0, in flux units.
constexpr std::uint64_t kBaseTickUnits = 25 * kFluxUnitsPerNs;
constexpr std::uint64_t kOverflowTicks = 65536;

std::uint32_t little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether any entry of the given parity is in use.
bool usesParity(const ScpHeader& header, int parity) {
    // Steps by two, so parity 0 looks at the even entries and parity 1 at the odd ones.
    for (int e = parity; e < kScpTrackEntries; e += 2) {
        if (header.offsets[e] != 0) return true;
    }
    return false;
}

// Reads one revolution's count flux times from position on into track.
ScpTrack readRevolution(const FluxFile& file, std::int64_t position, std::uint32_t count,
                        std::uint64_t unitsPerTick, FluxTrack& track, int& error) {
    // count includes the zero words, which add no time of their own, so it is the most this
    // revolution can append. Once it fits, add() below cannot find the buffer full.
    if (count > static_cast<std::uint32_t>(kMaxTrackFlux - track.count)) {
        track.tooLong = true;
        return ScpTrack::tooLong;
    }
    // The words 0, 0, 100 make one time of 131,172 ticks. Zeros at the revolution's end have no
    // time to join and are dropped.
    std::uint64_t carried = 0;
    std::int64_t left = static_cast<std::int64_t>(count) * 2;
    while (left > 0) {
        const std::size_t want = left < static_cast<std::int64_t>(sizeof track.chunk)
                                     ? static_cast<std::size_t>(left)
                                     : sizeof track.chunk;
        // Both left and the chunk's size are even, so a full read never splits a 16-bit word
        // between two chunks.
        const std::size_t got = file.read(position, track.chunk, want, error);
        if (error != 0) return ScpTrack::readFailed;
        // An odd last byte, left where the file is cut off, is not taken.
        for (std::size_t i = 0; i + 2 <= got; i += 2) {
            const std::uint32_t ticks =
                static_cast<std::uint32_t>(track.chunk[i]) << 8 | track.chunk[i + 1];
            if (ticks == 0) {
                carried += kOverflowTicks;
                continue;
            }
            (void)track.add(fluxUnits(carried + ticks, unitsPerTick));
            carried = 0;
        }
        if (got < want) break;  // the file ends within the revolution
        position += static_cast<std::int64_t>(got);
        left -= static_cast<std::int64_t>(got);
    }
    return ScpTrack::read;
}

}  // namespace

bool isScpSignature(const unsigned char* bytes, std::size_t length) {
    return length >= 3 && std::memcmp(bytes, "SCP", 3) == 0;
}

ScpHeader decodeScpHeader(const unsigned char* bytes, std::size_t length) {
    ScpHeader h;
    // Fields past the bytes given read as 0, so a short header still decodes.
    auto byte = [&](std::size_t at) { return at < length ? bytes[at] : std::uint8_t{0}; };
    h.version = byte(kVersionOffset);
    h.diskType = byte(kDiskTypeOffset);
    h.revolutions = byte(kRevolutionsOffset);
    h.firstTrack = byte(kFirstTrackOffset);
    h.lastTrack = byte(kLastTrackOffset);
    h.flags = byte(kFlagsOffset);
    h.cellWidth = byte(kCellWidthOffset);
    h.heads = byte(kHeadsOffset);
    h.resolution = byte(kResolutionOffset);
    if (kChecksumOffset + 4 <= length) h.checksum = little32(bytes + kChecksumOffset);
    for (int e = 0; e < kScpTrackEntries; ++e) {
        const std::size_t at = kTableOffset + 4 * static_cast<std::size_t>(e);
        if (at + 4 <= length) h.offsets[e] = little32(bytes + at);
    }
    return h;
}

int scpEntry(const ScpHeader& header, int cylinder, int head) {
    if (cylinder < 0 || head < 0 || head > 1) return -1;
    // With both heads stored, cylinder 3 head 1 is entry 7. A heads value other than 1 or 2 is
    // taken this way too.
    int entry = 2 * cylinder + head;
    // One head stored, its cylinders one after another: the table then
    // uses entries of the other parity too.
    if (header.heads == 1 || header.heads == 2) {
        const int side = header.heads - 1;
        if (head != side) return -1;
        // With side 1 only and entries 0, 1 and 2 in use, the even ones show that cylinders are
        // numbered in a row, so cylinder 5 is entry 5 and not 11.
        if (usesParity(header, 1 - side)) entry = cylinder;
    }
    // The range is tested first, since it guards the look into offsets.
    return entry < kScpTrackEntries && header.offsets[entry] != 0 ? entry : -1;
}

std::uint64_t scpUnitsPerTickQ16(const ScpHeader& header) {
    // Resolution 0 gives 400 units a tick and resolution 1 gives 800, each x 65,536. Even at 255
    // the product with the 2^30 ticks that fluxUnits() allows fits 64 bits.
    return (kBaseTickUnits * (std::uint64_t{header.resolution} + 1)) << 16;
}

ScpTrack readScpTrack(const ScpHeader& header, const FluxFile& file, int entry, FluxTrack& track,
                      int& error) {
    track.clear();
    // FluxFile::read leaves error untouched for a position past the end, so it must start at 0.
    error = 0;
    if (entry < 0 || entry >= kScpTrackEntries || header.offsets[entry] == 0) {
        return ScpTrack::absent;
    }
    if (header.cellWidth != 0 && header.cellWidth != 16) return ScpTrack::cellWidth;
    const std::int64_t at = header.offsets[entry];
    // Clipped to what entries has room for, as the read below relies on it.
    int revolutions = header.revolutions < kMaxRevolutions ? header.revolutions : kMaxRevolutions;
    unsigned char entries[kTrackHeaderSize + kMaxRevolutions * kRevolutionEntrySize];
    const std::size_t want =
        kTrackHeaderSize + static_cast<std::size_t>(revolutions) * kRevolutionEntrySize;
    const std::size_t got = file.read(at, entries, want, error);
    if (error != 0) return ScpTrack::readFailed;
    // An entry is below 168, so its number fits the header's one byte.
    if (got < kTrackHeaderSize || std::memcmp(entries, "TRK", 3) != 0 ||
        entries[3] != static_cast<unsigned char>(entry)) {
        return ScpTrack::notTrack;
    }
    // The division drops an entry that is cut off: 30 bytes read hold (30 - 4) / 12 = 2 whole
    // revolutions.
    const int held = static_cast<int>((got - kTrackHeaderSize) / kRevolutionEntrySize);
    if (held < revolutions) revolutions = held;
    const unsigned char* first = entries + kTrackHeaderSize;
    // The first revolution's index time decides for the whole track; those of later ones are not
    // looked at.
    track.indexed = (header.flags & kScpFlagIndex) != 0 && revolutions > 0 &&
                    little32(first + kIndexTimeOffset) != 0;
    const std::uint64_t unitsPerTick = scpUnitsPerTickQ16(header);
    for (int r = 0; r < revolutions; ++r) {
        const unsigned char* e = first + static_cast<std::size_t>(r) * kRevolutionEntrySize;
        const std::uint32_t count = little32(e + kFluxCountOffset);
        // Added in 64 bits, so two large 32-bit offsets cannot wrap round to an earlier place in
        // the file.
        const std::int64_t data = at + little32(e + kDataOffset);
        const ScpTrack result = readRevolution(file, data, count, unitsPerTick, track, error);
        if (result != ScpTrack::read) {
            // Revolutions already read are dropped with the failing one. tooLong is set after
            // clear(), which resets it.
            track.clear();
            track.tooLong = result == ScpTrack::tooLong;
            return result;
        }
        if (track.indexed) track.endRevolution();
    }
    // Without an index the revolutions were appended with no split, and this one end closes them
    // all as a single revolution.
    if (!track.indexed) track.endRevolution();
    return ScpTrack::read;
}

std::uint32_t scpChecksum(const FluxFile& file, unsigned char* room, std::size_t roomSize,
                          int& error) {
    error = 0;
    // Wraps modulo 2^32, the width of the stored checksum.
    std::uint32_t sum = 0;
    std::int64_t position = static_cast<std::int64_t>(kTableOffset);
    for (;;) {
        const std::size_t got = file.read(position, room, roomSize, error);
        // A sum can be 0 as well, so the caller has to look at error to tell a failed read.
        if (error != 0) return 0;
        for (std::size_t i = 0; i < got; ++i) sum += room[i];
        // A short read marks the file's end. Where the length is an exact multiple of roomSize,
        // one more read brings 0 bytes and ends the loop, so roomSize must be above 0.
        if (got < roomSize) return sum;
        position += static_cast<std::int64_t>(got);
    }
}

}  // namespace d88
