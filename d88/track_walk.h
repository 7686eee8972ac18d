// TrackWalk: one walk through a track's sector records, in file order.
//
// Every lookup and listing of a track is a loop over this walk, which holds
// the rules they share:
// - The walk starts at the track's first record and yields a record only
//   when it lies whole before the walk's end and the image holds it. The
//   walk's end is the disk's end (its offset plus its size field), or
//   kListingPastDiskEnd bytes after it for a listing past the disk's end,
//   and never lies 2 GiB or more into the image.
// - The next record starts right after the record's data, as long as its
//   data length field says, whatever its size code.
// - The walk is over after the record that its own count marks the
//   track's last (the record at position count - 1); a count of 0 marks no
//   record last.
// - A record is reached when a lookup's walk gets to it and compares its
//   address: it lies whole within the disk, its count is not 0, and every
//   record before it was reached.
// So readSector stops at the first record that is not reached (a count of
// 0 ends it); listSectorIds lists every record of a walk within the disk,
// reached or not (a count of 0 does not end it); describeTrack lists every
// record of its walk, within the disk or, when asked, past its end, and
// says which are reached.
#ifndef D88_TRACK_WALK_H
#define D88_TRACK_WALK_H

#include <cstdint>
#include <cstring>

#include "byte_source.h"
#include "d88_format.h"

namespace d88 {

// Whether a walk stops at its disk's end or goes on past it.
enum class ListingReach { kWithinDisk, kPastDiskEnd };

// How far past its disk's end a walk goes at most. A track that starts
// inside its disk runs past the end by less than its own length, and no
// real track is much longer than 9,504 bytes (the 18 sectors of 512 bytes
// of a 1.44 MB disk, with their records): 64 KiB shows that six times
// over, and costs at most about two windows of reading however the
// records lie.
constexpr std::int64_t kListingPastDiskEnd = 65536;

// A cursor on one sector record's 16 bytes where the source holds them,
// reading its fields by name. The bytes stay valid until the source is
// next asked for bytes.
class SectorRecord {
public:
    SectorRecord() = default;
    explicit SectorRecord(const unsigned char* record) : bytes(record) {}

    // The record's C, H, R and N, its first 4 bytes.
    const unsigned char* id() const { return bytes; }
    std::uint8_t c() const { return bytes[kRecordC]; }
    std::uint8_t h() const { return bytes[kRecordH]; }
    std::uint8_t r() const { return bytes[kRecordR]; }
    std::uint8_t n() const { return bytes[kRecordN]; }
    std::uint32_t sectorCount() const { return le16(bytes + kRecordSectorCountOffset); }
    std::uint8_t density() const { return bytes[kRecordDensityOffset]; }
    std::uint8_t deleted() const { return bytes[kRecordDeletedOffset]; }
    std::uint8_t status() const { return bytes[kRecordStatusOffset]; }
    std::uint32_t dataLength() const { return le16(bytes + kRecordDataLengthOffset); }
    // Whether the record carries this address; values outside 0 to 255
    // never match a byte.
    bool carries(std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n) const {
        return bytes[kRecordC] == c && bytes[kRecordH] == h && bytes[kRecordR] == r &&
               bytes[kRecordN] == n;
    }

private:
    const unsigned char* bytes = nullptr;
};

// Where a walk stands between two records: all it takes to go on from
// there as the walk that got there would.
struct WalkPlace {
    std::int64_t position;  // of the next record
    std::uint32_t walked;   // the records yielded before it
    bool over;
    bool reached;  // whether every record before it was reached
};

class TrackWalk {
public:
    // A walk through the track whose first record is at trackStart, on the
    // disk that ends at endOfDisk, reading from bytes.
    TrackWalk(ByteSource& bytes, std::int64_t trackStart, std::int64_t endOfDisk,
              ListingReach reach)
        : source(bytes),
          start(trackStart),
          diskEnd(below2GiB(endOfDisk)),
          end(below2GiB(reach == ListingReach::kWithinDisk ? endOfDisk
                                                           : endOfDisk + kListingPastDiskEnd)),
          position(trackStart) {}

    // Steps to the next record; false when the walk is over.
    bool next() {
        if (over || end - position < kSectorRecordSize) return false;
        const HeldBytes held = source.bytesAt(position, kSectorRecordSize, start);
        if (held.length < kSectorRecordSize) return false;
        current = SectorRecord(held.data);
        const std::uint32_t count = current.sectorCount();
        isPastDiskEnd = diskEnd - position < kSectorRecordSize;
        isReached = isReached && count != 0 && !isPastDiskEnd;
        over = count != 0 && index == count - 1;
        ++index;
        dataAt = position + kSectorRecordSize;
        position = dataAt + current.dataLength();
        return true;
    }

    // Where the walk stands after the record it yielded last.
    WalkPlace place() const { return {position, index, over, isReached}; }
    // Goes on from a place that a walk of the same track, disk end and
    // reach stood at, as if it had walked there.
    void resumeAt(const WalkPlace& at) {
        position = at.position;
        index = at.walked;
        over = at.over;
        isReached = at.reached;
    }
    // How many records the walk has yielded.
    std::uint32_t walked() const { return index; }

    // The record the walk stands at, until it reads again (next or copyData).
    const SectorRecord& record() const { return current; }
    bool reached() const { return isReached; }
    // Whether the record does not lie whole within the disk.
    bool pastDiskEnd() const { return isPastDiskEnd; }
    // Where the record's data starts in the image.
    std::int64_t dataPosition() const { return dataAt; }
    // How many of at most max bytes of the record's data lie within the
    // disk: what copyData copies when the image holds them.
    std::int32_t dataWithinDisk(std::int32_t max) const {
        std::int64_t take = current.dataLength();
        if (take > max) take = max;
        if (take > diskEnd - dataAt) take = diskEnd - dataAt;
        return take > 0 ? static_cast<std::int32_t>(take) : 0;
    }
    // Copies at most max bytes of the record's data into dest, as far as
    // the disk and the image hold them; yields how many were copied.
    std::int32_t copyData(unsigned char* dest, std::int32_t max) {
        const std::int32_t take = dataWithinDisk(max);
        if (take <= 0) return 0;
        const HeldBytes data = source.bytesAt(dataAt, take, start);
        if (data.length > 0) std::memcpy(dest, data.data, static_cast<std::size_t>(data.length));
        return data.length;
    }

private:
    static std::int64_t below2GiB(std::int64_t position) {
        return position < kTwoGiB ? position : kTwoGiB;
    }

    ByteSource& source;
    std::int64_t start;
    std::int64_t diskEnd;
    std::int64_t end;
    std::int64_t position;  // of the next record
    std::int64_t dataAt = 0;
    std::uint32_t index = 0;
    bool over = false;
    bool isReached = true;
    bool isPastDiskEnd = false;
    SectorRecord current;
};

// What the lookups of one track learned of its walk: the furthest place a
// lookup's walk got to, and, hashed into a fixed set of bits, the
// addresses the records before that place carry. A lookup whose address
// is not in the set finds no record before that place, and goes on from
// there; one whose address may be in it walks from the first record. So a
// lookup yields what a walk from the first record yields, and a track read
// sector by sector in file order is walked once.
class TrackMemo {
public:
    // Whether the memo is of the walk from start on the disk ending at end.
    bool isOf(std::int64_t start, std::int64_t end) const {
        return trackStart == start && diskEnd == end;
    }
    // Starts over as the memo of the walk from start on the disk ending at end.
    void begin(std::int64_t start, std::int64_t end) {
        trackStart = start;
        diskEnd = end;
        furthest = {start, 0, false, true};
        std::memset(seen, 0, sizeof seen);
    }
    // Forgets the walk, for a new image.
    void forget() { trackStart = -1; }

    // Whether a record before the furthest place may carry the address.
    bool mayHave(std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n) const {
        const std::uint32_t bit = bitOf(c, h, r, n);
        return (seen[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    const WalkPlace& furthestPlace() const { return furthest; }
    // Takes in the record a walk just yielded, when it lies past the
    // furthest place.
    void note(const TrackWalk& walk) {
        if (walk.walked() <= furthest.walked) return;
        const SectorRecord& record = walk.record();
        const std::uint32_t bit = bitOf(record.c(), record.h(), record.r(), record.n());
        seen[bit / 32] |= 1u << (bit % 32);
        furthest = walk.place();
    }

private:
    // 1,024 bits, 128 bytes: the 26 sectors of a track set at most 26 of
    // them, so that a lookup of a sector not yet passed is taken for one
    // that may have been, and walks from the first record, less than once
    // in 39 times.
    static constexpr std::uint32_t kBits = 1024;

    static std::uint32_t bitOf(std::int32_t c, std::int32_t h, std::int32_t r, std::int32_t n) {
        const std::uint32_t key = (static_cast<std::uint32_t>(c) & 0xFFu) |
                                  (static_cast<std::uint32_t>(h) & 0xFFu) << 8 |
                                  (static_cast<std::uint32_t>(r) & 0xFFu) << 16 |
                                  (static_cast<std::uint32_t>(n) & 0xFFu) << 24;
        return (key * 2654435761u) >> 22;  // the top 10 bits of a multiplicative hash
    }

    std::int64_t trackStart = -1;
    std::int64_t diskEnd = -1;
    WalkPlace furthest = {};
    std::uint32_t seen[kBits / 32] = {};
};

}  // namespace d88

#endif
