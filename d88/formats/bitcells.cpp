// The decoder scans the cells once, a window of 16 at each cell (those
// that end in one byte of cells tested together). Where the window holds
// an address mark it reads the field behind the mark and goes on after it,
// so that every cell is looked at a bounded number of times: the time is
// linear in the cells whatever they hold.
#include "bitcells.h"

#include <array>
#include <cstring>

namespace d88 {
namespace {

constexpr std::uint16_t kMfmSyncA1 = 0x4489;  // A1 with its missing clock
constexpr std::uint16_t kMfmSyncC2 = 0x5224;  // C2 with its missing clock
constexpr std::int64_t kMfmSyncBytes = 3;

// FM marks as their 16 cells, clock and data bits interleaved.
constexpr std::uint16_t kFmIdMark = 0xF57E;          // FE, clock C7
constexpr std::uint16_t kFmDataMark = 0xF56F;        // FB, clock C7
constexpr std::uint16_t kFmAltDataMark = 0xF56E;     // FA, clock C7
constexpr std::uint16_t kFmDeletedMark = 0xF56A;     // F8, clock C7
constexpr std::uint16_t kFmAltDeletedMark = 0xF56B;  // F9, clock C7
constexpr std::uint16_t kFmIndexMark = 0xF77A;       // FC, clock D7

constexpr unsigned char kIdMark = 0xFE;
constexpr unsigned char kDataMark = 0xFB;
constexpr unsigned char kDeletedMark = 0xF8;
constexpr unsigned char kIndexMark = 0xFC;

constexpr std::int64_t kCellsPerByte = 16;
constexpr std::int64_t kIdFieldBytes = 6;  // C H R N and the CRC
constexpr std::int64_t kCrcBytes = 2;
// How far behind the end of its ID a data mark is looked for: gap 2 and
// the sync before the mark are 22 + 12 bytes in MFM, 11 + 6 in FM, and
// the controllers allow some more.
constexpr std::int64_t kDataSearchCells = 64 * kCellsPerByte;
constexpr int kLargestSizeCode = 7;  // 16,384 bytes: more than a track holds

constexpr std::array<std::uint16_t, 256> crcTable() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
        }
        table[i] = static_cast<std::uint16_t>(crc);
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = crcTable();

std::uint16_t crcByte(std::uint16_t crc, unsigned char byte) {
    return static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ byte) & 0xFF]);
}

// The cells of a track, read 16 at a time from any cell.
class CellReader {
public:
    CellReader(const unsigned char* cells, std::int64_t count) : cells_(cells), count_(count) {}

    std::int64_t count() const { return count_; }
    bool holds(std::int64_t at, std::int64_t cells) const {
        return at >= 0 && cells <= count_ - at;
    }

    unsigned char at(std::int64_t byte) const { return cells_[byte]; }

    // The 16 cells from at on, the first as the most significant bit;
    // holds(at, 16) must be true.
    std::uint16_t word(std::int64_t at) const {
        const std::int64_t first = at >> 3;
        const int shift = static_cast<int>(at & 7);
        std::uint32_t v =
            (std::uint32_t{cells_[first]} << 16) | (std::uint32_t{cells_[first + 1]} << 8);
        if (shift != 0) {
            v |= cells_[first + 2];  // exists: the 16 cells reach into it
        }
        return static_cast<std::uint16_t>(v >> (8 - shift));
    }

    // The data bits of the byte whose first cell is at.
    unsigned char byte(std::int64_t at) const {
        const unsigned w = word(at);
        unsigned value = 0;
        for (int i = 7; i >= 0; --i) {
            value = (value << 1) | ((w >> (2 * i)) & 1);  // the odd cells: data
        }
        return static_cast<unsigned char>(value);
    }

private:
    const unsigned char* cells_;
    std::int64_t count_;
};

// An address mark: its kind, where it starts, where its field's bytes
// start, and the CRC of what precedes them.
struct Mark {
    unsigned char kind = 0;
    std::int64_t start = 0;
    std::int64_t field = 0;
    std::uint16_t crc = 0xFFFF;
};

// The mark whose window of 16 cells ends at cell `end`, if any.
bool mfmMarkAt(const CellReader& cells, std::uint16_t window, std::int64_t end, Mark& mark) {
    const std::int64_t start = end - 15;
    const std::uint16_t sync = window;
    if (sync != kMfmSyncA1 && sync != kMfmSyncC2) {
        return false;
    }
    const std::int64_t markAt = start + kMfmSyncBytes * kCellsPerByte;
    if (!cells.holds(start, (kMfmSyncBytes + 1) * kCellsPerByte)) {
        return false;
    }
    for (std::int64_t i = 1; i < kMfmSyncBytes; ++i) {
        if (cells.word(start + i * kCellsPerByte) != sync) {
            return false;
        }
    }
    const unsigned char kind = cells.byte(markAt);
    const bool isIndex = sync == kMfmSyncC2 && kind == kIndexMark;
    const bool isField =
        sync == kMfmSyncA1 && (kind == kIdMark || kind == kDataMark || kind == kDeletedMark);
    if (!isIndex && !isField) {
        return false;
    }
    mark.kind = kind;
    mark.start = start;
    mark.field = markAt + kCellsPerByte;
    std::uint16_t crc = 0xFFFF;
    for (std::int64_t i = 0; i < kMfmSyncBytes; ++i) {
        crc = crcByte(crc, 0xA1);
    }
    mark.crc = crcByte(crc, kind);
    return true;
}

bool fmMarkAt(std::uint16_t window, std::int64_t end, Mark& mark) {
    unsigned char kind = 0;
    switch (window) {
        case kFmIdMark:
            kind = kIdMark;
            break;
        case kFmDataMark:
        case kFmAltDataMark:
            kind = kDataMark;
            break;
        case kFmDeletedMark:
        case kFmAltDeletedMark:
            kind = kDeletedMark;
            break;
        case kFmIndexMark:
            kind = kIndexMark;
            break;
        default:
            return false;
    }
    mark.kind = kind;
    mark.start = end - 15;
    mark.field = end + 1;
    // The CRC covers the mark's own data byte, FA and F9 included.
    const unsigned data = ((window >> 14) & 1) << 7 | ((window >> 12) & 1) << 6 |
                          ((window >> 10) & 1) << 5 | ((window >> 8) & 1) << 4 |
                          ((window >> 6) & 1) << 3 | ((window >> 4) & 1) << 2 |
                          ((window >> 2) & 1) << 1 | (window & 1);
    mark.crc = crcByte(0xFFFF, static_cast<unsigned char>(data));
    return true;
}

// An ID field read and checked, waiting for its data mark.
struct PendingId {
    bool active = false;
    unsigned char id[4] = {};
    std::int64_t idCell = 0;
    std::int64_t searchEnd = 0;  // the cell by which its data mark must start
};

class TrackDecoder {
public:
    TrackDecoder(const CellReader& cells, CellEncoding encoding, DecodedTrack& track)
        : cells_(cells), encoding_(encoding), track_(track) {}

    // Marks are looked for at the end of every window of 16 cells from
    // `from` on; behind a mark that was read, from where its field ends.
    // An ID waits for its data mark up to its search end: it is given up
    // when a later mark lies beyond that, or the cells end.
    void run() {
        std::int64_t from = 0;
        for (;;) {
            const std::int64_t i = nextCandidate(from);
            if (i >= cells_.count()) {
                break;
            }
            if (pending_.active && i - 15 > pending_.searchEnd) {
                dropPending();
            }
            const std::uint16_t window = cells_.word(i - 15);
            Mark mark;
            const bool found = encoding_ == CellEncoding::mfm ? mfmMarkAt(cells_, window, i, mark)
                                                              : fmMarkAt(window, i, mark);
            std::int64_t next = i + 1;
            if (found) {
                track_.marksFound = true;
                next = takeMark(mark);
            }
            from = next > i + 1 ? next : i - 14;
        }
        dropPending();
    }

private:
    // Whether a window holds the cells of a mark's first byte.
    bool isCandidate(std::uint16_t window) const {
        if (encoding_ == CellEncoding::mfm) {
            return window == kMfmSyncA1 || window == kMfmSyncC2;
        }
        return (window & 0xF000) == 0xF000 &&
               (window == kFmIdMark || window == kFmDataMark || window == kFmAltDataMark ||
                window == kFmDeletedMark || window == kFmAltDeletedMark || window == kFmIndexMark);
    }

    // The first cell from `from` + 15 on at which a window that may be a
    // mark ends, or the cells' count. The windows that end in one byte of
    // cells are tested together, from the three bytes they lie in.
    std::int64_t nextCandidate(std::int64_t from) const {
        const std::int64_t count = cells_.count();
        std::int64_t i = from + 15;
        for (; i < count && (i & 7) != 0; ++i) {
            if (isCandidate(cells_.word(i - 15))) {
                return i;
            }
        }
        for (; i + 8 <= count; i += 8) {  // i >= 16: two bytes lie before
            const std::int64_t b = i >> 3;
            const std::uint32_t cells = (std::uint32_t{cells_.at(b - 2)} << 16) |
                                        (std::uint32_t{cells_.at(b - 1)} << 8) | cells_.at(b);
            for (int k = 0; k < 8; ++k) {
                if (isCandidate(static_cast<std::uint16_t>(cells >> (7 - k)))) {
                    return i + k;
                }
            }
        }
        for (; i < count; ++i) {
            if (isCandidate(cells_.word(i - 15))) {
                return i;
            }
        }
        return count;
    }

    void dropPending() {
        if (pending_.active) {
            ++track_.idsWithoutData;
            pending_.active = false;
        }
    }

    // Reads the field behind a mark; yields the cell to scan on from.
    std::int64_t takeMark(const Mark& mark) {
        if (mark.kind == kIndexMark) {
            ++track_.indexMarks;
            return mark.field;
        }
        if (mark.kind == kIdMark) {
            dropPending();
            return takeId(mark);
        }
        if (!pending_.active) {
            return mark.field;  // data with no ID before it: nothing to file it under
        }
        return takeData(mark);
    }

    std::int64_t takeId(const Mark& mark) {
        if (!cells_.holds(mark.field, kIdFieldBytes * kCellsPerByte)) {
            return cells_.count();
        }
        unsigned char field[kIdFieldBytes];
        for (std::int64_t i = 0; i < kIdFieldBytes; ++i) {
            field[i] = cells_.byte(mark.field + i * kCellsPerByte);
        }
        const std::uint16_t crc = crc16Ccitt(field, 4, mark.crc);
        const std::int64_t end = mark.field + kIdFieldBytes * kCellsPerByte;
        if (crc != ((field[4] << 8) | field[5])) {
            ++track_.badIdCrcs;
            return end;
        }
        pending_.active = true;
        for (int i = 0; i < 4; ++i) {
            pending_.id[i] = field[i];
        }
        pending_.idCell = mark.start;
        pending_.searchEnd = end + kDataSearchCells;
        return end;
    }

    std::int64_t takeData(const Mark& mark) {
        pending_.active = false;
        if (track_.count == kMaxTrackRecords) {
            ++track_.droppedSectors;
            return mark.field;
        }
        const int sizeCode = pending_.id[3] < kLargestSizeCode ? pending_.id[3] : kLargestSizeCode;
        const std::int64_t size = std::int64_t{128} << sizeCode;
        const std::int64_t inCells = (cells_.count() - mark.field) / kCellsPerByte;
        const std::int64_t room = kDecodedTrackBytes - track_.used;
        std::int64_t held = size < inCells ? size : inCells;
        held = held < room ? held : room;

        DecodedSector& sector = track_.sectors[track_.count++];
        for (int i = 0; i < 4; ++i) {
            sector.id[i] = pending_.id[i];
        }
        sector.density = encoding_ == CellEncoding::fm ? kDensitySingle : kDensityDouble;
        sector.deleted = mark.kind == kDeletedMark ? kDeletedData : 0;
        sector.length = static_cast<std::uint16_t>(held);
        sector.dataAt = static_cast<std::uint32_t>(track_.used);
        sector.idCell = pending_.idCell;
        unsigned char* data = track_.data + track_.used;
        for (std::int64_t i = 0; i < held; ++i) {
            data[i] = cells_.byte(mark.field + i * kCellsPerByte);
        }
        track_.used += static_cast<std::int32_t>(held);

        const std::int64_t crcAt = mark.field + size * kCellsPerByte;
        bool good = false;
        if (held == size && cells_.holds(crcAt, kCrcBytes * kCellsPerByte)) {
            const unsigned stored = (cells_.byte(crcAt) << 8) | cells_.byte(crcAt + kCellsPerByte);
            good = crc16Ccitt(data, held, mark.crc) == stored;
        } else {
            ++track_.cutSectors;
        }
        sector.status = good ? kStatusNormal : kStatusDataCrcError;
        if (!good) {
            ++track_.badDataCrcs;
        }
        const std::int64_t end = crcAt + kCrcBytes * kCellsPerByte;
        return end < cells_.count() ? end : cells_.count();
    }

    const CellReader& cells_;
    CellEncoding encoding_;
    DecodedTrack& track_;
    PendingId pending_;
};

}  // namespace

void clearDecodedTrack(DecodedTrack& track) {
    track.count = 0;
    track.used = 0;
    track.badIdCrcs = 0;
    track.badDataCrcs = 0;
    track.idsWithoutData = 0;
    track.marksFound = false;
    track.indexMarks = 0;
    track.cutSectors = 0;
    track.droppedSectors = 0;
}

void presentDecoded(const DecodedSector& sector, PresentedSector& presented) {
    std::memcpy(presented.id, sector.id, 4);
    presented.density = sector.density;
    presented.deleted = sector.deleted;
    presented.status = sector.status;
    presented.fill = 0;
    presented.source = SectorData::decoded;
    presented.data = static_cast<std::int32_t>(sector.dataAt);
    presented.length = sector.length;
}

void decodeCells(const unsigned char* cells, std::int64_t count, CellEncoding encoding,
                 DecodedTrack& track) {
    if (cells == nullptr || count <= 0) {
        return;
    }
    const CellReader reader(cells, count);
    TrackDecoder(reader, encoding, track).run();
}

std::uint16_t crc16Ccitt(const unsigned char* bytes, std::int64_t size, std::uint16_t crc) {
    for (std::int64_t i = 0; i < size; ++i) {
        crc = crcByte(crc, bytes[i]);
    }
    return crc;
}

}  // namespace d88
