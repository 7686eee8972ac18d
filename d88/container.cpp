#include "container.h"

#include <cerrno>
#include <cstring>

#include "stream_read.h"

namespace d88 {

namespace {

// No byte at 2 GiB or more into a file is read, as in a D88 file.
constexpr std::int64_t kReadLimit = std::int64_t{1} << 31;
// A position that no file reaches: where the data lies after a sector
// whose size can't be held.
constexpr std::int64_t kBeyond = std::int64_t{1} << 40;

// The first bytes of a file, which hold every fixed header read here (NFD
// r1's is the longest) and the first D88 header.
constexpr std::size_t kHeadSize = 0x3C0;

// A D88 record's data length is 16 bits: sectors of 128 << 8 bytes are the
// longest a record can hold.
constexpr int kLongestSizeCode = 8;

// NFD r0 and r1 (from the T98-Next emulator).
constexpr std::size_t kNfdSignatureLength = 14;
constexpr std::size_t kNfdCommentOffset = 0x10;
constexpr std::size_t kNfdCommentSize = 0x100;
constexpr std::size_t kNfdHeaderSizeOffset = 0x110;
constexpr std::size_t kNfdProtectOffset = 0x114;
constexpr std::size_t kNfdTableOffset = 0x120;
constexpr int kNfdR0Tracks = 163;
constexpr int kNfdSlots = 26;
constexpr std::size_t kNfdEntrySize = 16;
constexpr std::size_t kNfdMfmOffset = 4;
constexpr std::size_t kNfdDeletedOffset = 5;
constexpr std::size_t kNfdStatusOffset = 6;
constexpr std::size_t kNfdR1RetryOffset = 10;  // of a sector entry
constexpr std::size_t kNfdR1DiagRetryOffset = 9;
constexpr std::size_t kNfdR1DiagLengthOffset = 10;
constexpr std::size_t kNfdR1TrackHeaderSize = 16;
constexpr std::size_t kNfdR1DiagCountOffset = 2;

// FDD (from the Virtual98 emulator).
constexpr std::size_t kFddSignatureLength = 6;
constexpr std::size_t kFddMemoOffset = 0x08;
constexpr std::size_t kFddMemoSize = 128;
constexpr std::size_t kFddProtectOffset = 0x88;
constexpr std::size_t kFddTableOffset = 0xDC;
constexpr int kFddTracks = 160;
constexpr int kFddSlots = 26;
constexpr std::size_t kFddEntrySize = 12;
constexpr std::size_t kFddFillOffset = 4;
constexpr std::size_t kFddDeletedOffset = 5;
constexpr std::size_t kFddMfmOffset = 6;
constexpr std::size_t kFddPositionOffset = 8;

// FDI (from the Anex86 emulator): 32-bit fields, padded to the header size.
constexpr std::size_t kFdiFieldsSize = 32;
constexpr std::size_t kFdiDriveTypeOffset = 0x04;
constexpr std::size_t kFdiHeaderSizeOffset = 0x08;
constexpr std::size_t kFdiBodySizeOffset = 0x0C;
constexpr std::size_t kFdiSectorSizeOffset = 0x10;
constexpr std::size_t kFdiSectorsOffset = 0x14;
constexpr std::size_t kFdiHeadsOffset = 0x18;
constexpr std::size_t kFdiCylindersOffset = 0x1C;

// DCP/DCU and DIM: a media type at 0, then one byte a track, 1 when it is
// stored.
constexpr std::size_t kMapOffset = 1;
constexpr int kMapTracks = 160;
constexpr std::size_t kDcpHeaderSize = 0xA2;
constexpr std::size_t kDimSignatureOffset = 0xAB;
constexpr std::size_t kDimSignatureLength = 11;
constexpr std::size_t kDimHeaderSize = 0x100;

// The geometry of a container without IDs: every track of every cylinder
// holds sectors 1 to `sectors` of 128 << sizeCode bytes, on two sides; with
// fmTrack0, track 0 instead holds 26 single-density sectors of 128 bytes.
struct Geometry {
    int cylinders;
    int sectors;
    int sizeCode;
    bool fmTrack0;
};

constexpr int kFmSectors = 26;

// Raw images, known by their exact size alone.
struct RawSize {
    std::int64_t size;
    std::int64_t dataStart;
    Geometry geometry;
};
constexpr RawSize kRawSizes[] = {
    {1025024, 0, {77, 26, 1, false}},     // .h01
    {1021696, 0, {77, 26, 1, true}},      // .hdb
    {1261568, 0, {77, 8, 3, false}},      // .hdm
    {1228800, 0, {80, 15, 2, false}},     // .hd5
    {1474560, 0, {80, 18, 2, false}},     // .hd4, 1.44 MB
    {655360, 0, {80, 8, 2, false}},       // .dd6 (the same size as .ddb, 16 x 256)
    {737280, 0, {80, 9, 2, false}},       // .dd9
    {1261824, 0x100, {77, 8, 3, false}},  // DIP: 256 bytes of header, then .hdm
};

// DCP/DCU media types. For 0x08 and 0x21 the readers disagree on the
// cylinders, 77 or 80: both are taken, as the file's size says.
struct MediaType {
    std::uint8_t type;
    Geometry geometry;
    int otherCylinders;  // 0 when there is one form only
};
constexpr MediaType kDcpTypes[] = {
    {0x01, {77, 8, 3, false}, 0}, {0x02, {80, 15, 2, false}, 0}, {0x03, {80, 18, 2, false}, 0},
    {0x04, {80, 8, 2, false}, 0}, {0x05, {80, 9, 2, false}, 0},  {0x08, {77, 9, 3, false}, 80},
    {0x11, {77, 26, 1, true}, 0}, {0x19, {80, 16, 1, false}, 0}, {0x21, {77, 26, 1, false}, 80},
};
constexpr MediaType kDimTypes[] = {
    {0, {77, 8, 3, false}, 0}, {1, {80, 9, 3, false}, 0},  {2, {80, 15, 2, false}, 0},
    {3, {80, 9, 3, false}, 0}, {9, {80, 18, 2, false}, 0}, {17, {77, 26, 1, false}, 0},
};

// The first bytes of the file.
struct Head {
    unsigned char bytes[kHeadSize];
    std::size_t length;
    std::int64_t fileSize;

    std::uint32_t u8(std::size_t at) const { return at < length ? bytes[at] : 0; }
    std::uint32_t u16(std::size_t at) const { return at + 2 <= length ? le16(bytes + at) : 0; }
    std::uint32_t u32(std::size_t at) const { return at + 4 <= length ? le32(bytes + at) : 0; }
    bool has(std::size_t at, const char* text, std::size_t size) const {
        return at + size <= length && std::memcmp(bytes + at, text, size) == 0;
    }
};

void noteError(int& error, int reason) {
    if (error == 0) error = reason != 0 ? reason : EIO;
}

// Reads up to size bytes from position on; yields how many arrived.
std::size_t readAt(std::FILE* file, std::int64_t position, unsigned char* dest, std::size_t size,
                   int& error) {
    errno = 0;
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
        noteError(error, errno);
        return 0;
    }
    int reason = 0;
    const std::size_t got = readStream(file, dest, size, reason);
    if (reason != 0) noteError(error, reason);
    return got;
}

// The same for a container's bytes, of which none at 2 GiB or more is read.
std::size_t readHeld(std::FILE* file, std::int64_t position, unsigned char* dest, std::size_t size,
                     int& error) {
    if (position >= kReadLimit) return 0;
    const std::int64_t room = kReadLimit - position;
    if (static_cast<std::int64_t>(size) > room) size = static_cast<std::size_t>(room);
    return readAt(file, position, dest, size, error);
}

std::int64_t sectorLength(int sizeCode) {
    return sizeCode <= kLongestSizeCode ? std::int64_t{128} << sizeCode : kBeyond;
}

std::int64_t saturated(std::int64_t value) {
    return value < kBeyond ? value : kBeyond;
}

std::uint32_t held32(std::int64_t value) {
    return value < kReadLimit ? static_cast<std::uint32_t>(value)
                              : static_cast<std::uint32_t>(kReadLimit);
}

// Adds the sector whose data lies at position when the file holds some of
// it: a sector the file holds only in part is short, one wholly past its
// end has no record.
bool addStored(const Container& c, TrackSectors& list, const unsigned char* id, int limit,
               std::int64_t position, std::int64_t length, unsigned char density,
               unsigned char deleted, unsigned char status) {
    if (list.count >= limit || position >= c.fileEnd || length >= kBeyond) return false;
    const std::int64_t held = c.fileEnd - position;
    PresentedSector& s = list.sectors[list.count++];
    std::memcpy(s.id, id, 4);
    s.density = density;
    s.deleted = deleted;
    s.status = status;
    s.fill = 0;
    s.data = static_cast<std::int32_t>(position);
    s.length = static_cast<std::uint16_t>(length < held ? length : held);
    return true;
}

unsigned char densityOf(std::uint32_t mfmFlag) {
    return static_cast<unsigned char>(mfmFlag != 0 ? kDensityDouble : kDensitySingle);
}

unsigned char deletedOf(std::uint32_t flag) {
    return static_cast<unsigned char>(flag != 0 ? kDeletedData : 0);
}

// ----------------------------------------------------- the sectors of a track

// The decodings of the store so far: the last is the one it holds.
std::uint32_t decodings = 0;

bool isDecoded(ContainerKind kind) {
    return kind == ContainerKind::imd || kind == ContainerKind::td0;
}

// IMD and TD0: the entries of the track's table in the store; the data of
// each follows the last's, from the track's data on.
void decodedSectors(const Container& c, int track, int limit, TrackSectors& list) {
    if (c.decoding != decodings) return;
    const ContainerTrack& t = c.tracks[track];
    const unsigned char* store = decodedStore();
    std::uint32_t data = t.data;
    for (int i = 0; i < t.records && list.count < limit; ++i) {
        const unsigned char* e =
            store + t.entries + static_cast<std::uint32_t>(i) * kDecodedEntrySize;
        PresentedSector& s = list.sectors[list.count++];
        std::memcpy(s.id, e, 4);
        s.density = e[kDecodedDensityOffset];
        s.deleted = e[kDecodedDeletedOffset];
        s.status = e[kDecodedStatusOffset];
        s.fill = 0;
        s.data = static_cast<std::int32_t>(data);
        s.length = static_cast<std::uint16_t>(le16(e + kDecodedLengthOffset));
        data += s.length;
    }
}

void uniformSectors(const Container& c, int track, int limit, TrackSectors& list) {
    const ContainerTrack& t = c.tracks[track];
    const std::int64_t length = sectorLength(t.sizeCode);
    for (int i = 0; i < limit; ++i) {
        const unsigned char id[4] = {static_cast<unsigned char>(track / 2),
                                     static_cast<unsigned char>(track % 2),
                                     static_cast<unsigned char>(i + 1), t.sizeCode};
        if (!addStored(c, list, id, limit, t.data + i * length, length, t.density, 0, 0)) break;
    }
}

// NFD r0: 26 slots for each track; each used slot's data follows the last,
// from the header size on. Slots that lie at or past the header size are
// not read, as the data starts there.
void nfdR0Sectors(const Container& c, std::FILE* file, int track, int limit, TrackSectors& list,
                  int& error) {
    if (track >= kNfdR0Tracks) return;
    unsigned char slots[kNfdSlots * kNfdEntrySize];
    const auto at = static_cast<std::int64_t>(kNfdTableOffset + track * sizeof slots);
    std::int64_t want = c.headerSize - at;
    if (want <= 0) return;
    if (want > static_cast<std::int64_t>(sizeof slots)) want = sizeof slots;
    const std::size_t got = readHeld(file, at, slots, static_cast<std::size_t>(want), error);
    if (error != 0) return;
    std::int64_t position = c.tracks[track].data;
    for (std::size_t i = 0; i + kNfdEntrySize <= got; i += kNfdEntrySize) {
        const unsigned char* slot = slots + i;
        if (slot[kRecordC] == 0xFF) continue;  // an empty slot
        const std::int64_t length = sectorLength(slot[kRecordN]);
        addStored(c, list, slot, limit, position, length, densityOf(slot[kNfdMfmOffset]),
                  deletedOf(slot[kNfdDeletedOffset]), slot[kNfdStatusOffset]);
        position = saturated(position + length);
    }
    list.span = position - c.tracks[track].data;
}

// NFD r1: each track's header counts its sectors and its diagnostic
// entries; the sectors' data follows, each sector's followed by as many
// copies as its retry count says, then the diagnostic entries' data, each
// with its own copies.
void nfdR1Sectors(const Container& c, std::FILE* file, int track, int limit, bool wantSpan,
                  TrackSectors& list, int& error) {
    const ContainerTrack& t = c.tracks[track];
    unsigned char entries[kNfdR1TrackHeaderSize + kMaxTrackRecords * kNfdEntrySize];
    std::size_t got = readHeld(file, t.entries, entries, kNfdR1TrackHeaderSize, error);
    if (error != 0 || got < kNfdR1TrackHeaderSize) return;
    const std::uint32_t count = le16(entries);
    const std::uint32_t diagnostics = le16(entries + kNfdR1DiagCountOffset);
    // A track that counts more than a presented track holds is damaged:
    // the data of its later sectors, and so of every later track, can't be
    // placed.
    if (count > kMaxTrackRecords || diagnostics > kMaxTrackRecords) {
        list.span = kBeyond;
        return;
    }
    const auto first = static_cast<std::int64_t>(t.entries + kNfdR1TrackHeaderSize);
    got = readHeld(file, first, entries, count * kNfdEntrySize, error);
    if (error != 0) return;
    std::int64_t position = t.data;
    for (std::size_t i = 0; i + kNfdEntrySize <= got; i += kNfdEntrySize) {
        const unsigned char* entry = entries + i;
        const std::int64_t length = sectorLength(entry[kRecordN]);
        addStored(c, list, entry, limit, position, length, densityOf(entry[kNfdMfmOffset]),
                  deletedOf(entry[kNfdDeletedOffset]), entry[kNfdStatusOffset]);
        position = saturated(position + length * (1 + entry[kNfdR1RetryOffset]));
        list.copies += entry[kNfdR1RetryOffset];
    }
    if (got < count * kNfdEntrySize) position = kBeyond;  // the file ends in the table
    if (wantSpan && position < kBeyond && diagnostics > 0) {
        const auto at = first + static_cast<std::int64_t>(count * kNfdEntrySize);
        got = readHeld(file, at, entries, diagnostics * kNfdEntrySize, error);
        if (error != 0) return;
        if (got < diagnostics * kNfdEntrySize) position = kBeyond;
        for (std::size_t i = 0; i + kNfdEntrySize <= got; i += kNfdEntrySize) {
            const std::int64_t length = le32(entries + i + kNfdR1DiagLengthOffset);
            position = saturated(position + length * (1 + entries[i + kNfdR1DiagRetryOffset]));
            ++list.diagnostics;
        }
    }
    list.span = position - t.data;
}

// FDD: 26 entries for each track, each with the absolute position of its
// sector's data, or 0xFFFFFFFF (or 0, which can only be the header) for a
// sector that holds 128 << N copies of its fill byte.
void fddSectors(const Container& c, std::FILE* file, int track, int limit, TrackSectors& list,
                int& error) {
    if (track >= kFddTracks) return;
    unsigned char slots[kFddSlots * kFddEntrySize];
    const auto at = static_cast<std::int64_t>(kFddTableOffset + track * sizeof slots);
    const std::size_t got = readHeld(file, at, slots, sizeof slots, error);
    if (error != 0) return;
    for (std::size_t i = 0; i + kFddEntrySize <= got; i += kFddEntrySize) {
        const unsigned char* slot = slots + i;
        if (slot[kRecordC] == 0xFF) continue;  // an unused entry
        const std::int64_t length = sectorLength(slot[kRecordN]);
        const std::uint32_t position = le32(slot + kFddPositionOffset);
        const unsigned char density = densityOf(slot[kFddMfmOffset]);
        const unsigned char deleted = deletedOf(slot[kFddDeletedOffset]);
        if (position != 0xFFFFFFFF && position != 0) {
            addStored(c, list, slot, limit, position, length, density, deleted, 0);
        } else if (list.count < limit && length < kBeyond) {
            PresentedSector& s = list.sectors[list.count++];
            std::memcpy(s.id, slot, 4);
            s.density = density;
            s.deleted = deleted;
            s.status = 0;
            s.fill = slot[kFddFillOffset];
            s.data = -1;
            s.length = static_cast<std::uint16_t>(length);
            ++list.fills;
        }
    }
}

// The presented sectors of a track, at most limit of them.
void sectorsOf(const Container& c, std::FILE* file, int track, int limit, bool wantSpan,
               TrackSectors& list, int& error) {
    list.count = 0;
    list.span = 0;
    list.fills = 0;
    list.copies = 0;
    list.diagnostics = 0;
    switch (c.kind) {
        case ContainerKind::nfdR0:
            nfdR0Sectors(c, file, track, limit, list, error);
            return;
        case ContainerKind::nfdR1:
            if (c.tracks[track].entries != 0) {
                nfdR1Sectors(c, file, track, limit, wantSpan, list, error);
            }
            return;
        case ContainerKind::fdd:
            fddSectors(c, file, track, limit, list, error);
            return;
        case ContainerKind::imd:
        case ContainerKind::td0:
            decodedSectors(c, track, limit, list);
            return;
        default:
            uniformSectors(c, track, limit, list);
            return;
    }
}

// ------------------------------------------------------ the presented layout

// The D88 media byte that the geometry says: 2HD for tracks of more than
// 4,608 bytes (2DD's nine sectors of 512), 2DD beyond 42 cylinders, else 2D.
std::uint8_t mediaOf(std::int64_t largestTrack, int cylinders) {
    if (largestTrack > 4608) return kMedia2HD;
    return cylinders > 42 ? kMedia2DD : kMedia2D;
}

bool isSequential(ContainerKind kind) {
    return kind == ContainerKind::nfdR0 || kind == ContainerKind::nfdR1;
}

bool hasIds(ContainerKind kind) {
    return isSequential(kind) || kind == ContainerKind::fdd || isDecoded(kind);
}

// Counts each track's records and lays the tracks out one after another
// behind the header. NFD's data follows track after track from its header
// size on.
bool layOut(Container& c, std::FILE* file, int& error) {
    TrackSectors list;
    std::int64_t presented = kHeaderSize;
    std::int64_t data = c.headerSize;
    std::int64_t largestTrack = 0;
    int cylinders = 0;
    for (int t = 0; t < kMaxTracks; ++t) {
        ContainerTrack& track = c.tracks[t];
        if (isSequential(c.kind)) track.data = held32(data);
        sectorsOf(c, file, t, hasIds(c.kind) ? kMaxTrackRecords : track.records, true, list, error);
        if (error != 0) return false;
        data = saturated(data + list.span);
        track.records = static_cast<std::uint8_t>(list.count);
        track.start = list.count > 0 ? static_cast<std::uint32_t>(presented) : 0;
        std::int64_t nominal = 0;
        for (int i = 0; i < list.count; ++i) {
            presented += kSectorRecordSize + list.sectors[i].length;
            nominal += std::int64_t{128} << list.sectors[i].id[kRecordN];
        }
        if (nominal > largestTrack) largestTrack = nominal;
        if (list.count > 0) cylinders = t / 2 + 1;
        c.info.tracksWithSectors += list.count > 0 ? 1 : 0;
        c.info.fillSectors += list.fills;
        c.info.retryCopies += list.copies;
        c.info.diagnosticEntries += list.diagnostics;
    }
    c.imageSize = static_cast<std::uint32_t>(presented);
    c.media = mediaOf(largestTrack, cylinders);
    return true;
}

std::int64_t trackBytes(const Geometry& g, int track) {
    if (g.fmTrack0 && track == 0) return std::int64_t{kFmSectors} * 128;
    return std::int64_t{g.sectors} << (7 + g.sizeCode);
}

void setUniformTrack(Container& c, const Geometry& g, int track, std::int64_t position) {
    if (track >= kMaxTracks) return;
    ContainerTrack& t = c.tracks[track];
    const bool fm = g.fmTrack0 && track == 0;
    t.data = held32(position);
    t.records = static_cast<std::uint8_t>(fm ? kFmSectors : g.sectors);
    t.sizeCode = static_cast<std::uint8_t>(fm ? 0 : g.sizeCode);
    t.density = static_cast<std::uint8_t>(fm ? kDensitySingle : kDensityDouble);
}

// The geometry in the container's info, for a tool that explains it.
void describeGeometry(Container& c, const Geometry& g, int heads) {
    c.info.cylinders = g.cylinders;
    c.info.heads = heads;
    c.info.sectors = g.sectors;
    c.info.sectorSize = 128 << g.sizeCode;
    c.info.fmTrack0 = g.fmTrack0;
}

// Every track of the geometry, one after another from position on.
void setAllTracks(Container& c, const Geometry& g, std::int64_t position) {
    describeGeometry(c, g, 2);
    for (int t = 0; t < 2 * g.cylinders; ++t) {
        setUniformTrack(c, g, t, position);
        position += trackBytes(g, t);
    }
}

bool isStored(const Head& head, int track) {
    return head.u8(kMapOffset + static_cast<std::size_t>(track)) == 1;
}

// The tracks that the map marks stored, one after another from position on.
void setMappedTracks(Container& c, const Head& head, const Geometry& g, std::int64_t position) {
    describeGeometry(c, g, 2);
    for (int t = 0; t < kMapTracks; ++t) {
        if (!isStored(head, t)) continue;
        setUniformTrack(c, g, t, position);
        position += trackBytes(g, t);
        if (t / 2 >= c.info.cylinders) c.info.cylinders = t / 2 + 1;
    }
}

std::int64_t mappedBytes(const Head& head, const Geometry& g) {
    std::int64_t bytes = 0;
    for (int t = 0; t < kMapTracks; ++t) {
        if (isStored(head, t)) bytes += trackBytes(g, t);
    }
    return bytes;
}

std::int64_t allBytes(const Geometry& g, int cylinders) {
    std::int64_t bytes = 0;
    for (int t = 0; t < 2 * cylinders; ++t) bytes += trackBytes(g, t);
    return bytes;
}

// The container's comment up to its first NUL, which is also the name
// where it fits the D88 name: 16 bytes before a NUL.
void takeComment(Container& c, const Head& head, std::size_t at, std::size_t size) {
    std::size_t length = 0;
    while (length < size && length < sizeof c.info.comment && head.u8(at + length) != 0) {
        c.info.comment[length] = static_cast<unsigned char>(head.u8(at + length));
        ++length;
    }
    c.info.commentLength = static_cast<std::int32_t>(length);
    if (length < size && length <= kNameLength) std::memcpy(c.name, c.info.comment, length);
}

// ------------------------------------------------------------ recognition

bool isNfd(const Head& head, Container& c) {
    if (head.has(0, "T98FDDIMAGE.R0", kNfdSignatureLength)) {
        c.kind = ContainerKind::nfdR0;
    } else if (head.has(0, "T98FDDIMAGE.R1", kNfdSignatureLength)) {
        c.kind = ContainerKind::nfdR1;
        for (int t = 0; t < kMaxTracks; ++t) {
            const std::uint32_t at = head.u32(kNfdTableOffset + 4 * static_cast<std::size_t>(t));
            c.tracks[t].entries = at < kReadLimit ? at : 0;
        }
    } else {
        return false;
    }
    c.info.name = c.kind == ContainerKind::nfdR0 ? "NFD r0" : "NFD r1";
    c.info.headerSize = head.u32(kNfdHeaderSizeOffset);
    takeComment(c, head, kNfdCommentOffset, kNfdCommentSize);
    if (head.u8(kNfdProtectOffset) != 0) c.writeProtect = kWriteProtected;
    return true;
}

bool isFdd(const Head& head, Container& c) {
    if (!head.has(0, "VFD1.0", kFddSignatureLength)) return false;
    c.kind = ContainerKind::fdd;
    c.info.name = "FDD";
    takeComment(c, head, kFddMemoOffset, kFddMemoSize);
    if (head.u16(kFddProtectOffset) != 0) c.writeProtect = kWriteProtected;
    return true;
}

const MediaType* mediaType(const MediaType* types, std::size_t count, std::uint32_t type) {
    for (std::size_t i = 0; i < count; ++i) {
        if (types[i].type == type) return &types[i];
    }
    return nullptr;
}

// DIM: the tracks that the map marks stored, one after another.
bool isDim(const Head& head, Container& c) {
    if (!head.has(kDimSignatureOffset, "DIFC HEADER", kDimSignatureLength)) return false;
    const MediaType* type =
        mediaType(kDimTypes, sizeof kDimTypes / sizeof kDimTypes[0], head.u8(0));
    if (type == nullptr) return false;
    c.kind = ContainerKind::dim;
    c.info.name = "DIM";
    c.info.typeCode = type->type;
    setMappedTracks(c, head, type->geometry, kDimHeaderSize);
    return true;
}

// FDI: the header's fields must agree with each other: a body of the
// geometry's size, a sector size that is a power of two from 128 to 16,384,
// one or two heads. A file longer than they say is no FDI; a shorter one is
// read as far as it goes.
bool isFdi(const Head& head, Container& c) {
    if (head.length < kFdiFieldsSize) return false;
    const std::int64_t headerSize = head.u32(kFdiHeaderSizeOffset);
    const std::int64_t body = head.u32(kFdiBodySizeOffset);
    const std::uint32_t sectorSize = head.u32(kFdiSectorSizeOffset);
    const std::int64_t sectors = head.u32(kFdiSectorsOffset);
    const std::int64_t heads = head.u32(kFdiHeadsOffset);
    const std::int64_t cylinders = head.u32(kFdiCylindersOffset);
    int sizeCode = 0;
    while (sizeCode < 7 && (128u << sizeCode) != sectorSize) ++sizeCode;
    if ((128u << sizeCode) != sectorSize) return false;
    if (sectors < 1 || sectors > kMaxTrackRecords || heads < 1 || heads > 2 || cylinders < 1 ||
        cylinders > 255) {
        return false;
    }
    if (body != sectorSize * sectors * heads * cylinders) return false;
    if (headerSize < static_cast<std::int64_t>(kFdiFieldsSize) ||
        headerSize + body < head.fileSize) {
        return false;
    }
    c.kind = ContainerKind::fdi;
    c.info.name = "FDI";
    c.info.typeCode = head.u32(kFdiDriveTypeOffset);
    c.info.headerSize = static_cast<std::uint32_t>(headerSize);
    const Geometry g = {static_cast<int>(cylinders), static_cast<int>(sectors), sizeCode, false};
    describeGeometry(c, g, static_cast<int>(heads));
    const std::int64_t track = trackBytes(g, 1);
    for (int cylinder = 0; cylinder < cylinders; ++cylinder) {
        for (int side = 0; side < heads; ++side) {
            setUniformTrack(c, g, 2 * cylinder + side,
                            headerSize + (cylinder * heads + side) * track);
        }
    }
    return true;
}

// A D88 header that could be one: its size within the file, its track
// table's entries within the disk. Only the 160 entries that a 672-byte
// header holds are asked.
bool isPlausibleD88(const Head& head) {
    if (head.length < static_cast<std::size_t>(kHeaderSize)) return false;
    const std::int64_t size = head.u32(kDiskSizeOffset);
    if (size < kShortHeaderSize || size > head.fileSize) return false;
    for (int t = 0; t < kShortHeaderTracks; ++t) {
        const std::int64_t offset = head.u32(kTrackTableOffset + 4 * static_cast<std::size_t>(t));
        if (offset != 0 && (offset < kShortHeaderSize || offset > size)) return false;
    }
    return true;
}

bool isRaw(const Head& head, Container& c) {
    for (const RawSize& raw : kRawSizes) {
        if (raw.size != head.fileSize) continue;
        c.kind = ContainerKind::raw;
        c.info.name = raw.dataStart != 0 ? "DIP" : "raw";
        c.info.headerSize = static_cast<std::uint32_t>(raw.dataStart);
        setAllTracks(c, raw.geometry, raw.dataStart);
        return true;
    }
    return false;
}

// DCP/DCU: a media type of the list and a size that agrees with the map,
// or else with every track of the geometry stored, as some images carry a
// wrong map.
bool isDcp(const Head& head, Container& c) {
    if (head.length < kDcpHeaderSize) return false;
    const MediaType* type =
        mediaType(kDcpTypes, sizeof kDcpTypes / sizeof kDcpTypes[0], head.u8(0));
    if (type == nullptr) return false;
    const std::int64_t body = head.fileSize - static_cast<std::int64_t>(kDcpHeaderSize);
    const Geometry& g = type->geometry;
    c.info.name = "DCP/DCU";
    c.info.typeCode = type->type;
    if (body == mappedBytes(head, g)) {
        c.kind = ContainerKind::dcp;
        setMappedTracks(c, head, g, kDcpHeaderSize);
        return true;
    }
    const int forms[] = {g.cylinders, type->otherCylinders};
    for (const int cylinders : forms) {
        if (cylinders == 0 || body != allBytes(g, cylinders)) continue;
        c.kind = ContainerKind::dcp;
        c.info.mapIgnored = true;
        setAllTracks(c, {cylinders, g.sectors, g.sizeCode, g.fmTrack0}, kDcpHeaderSize);
        return true;
    }
    return false;
}

// IMD by its header line; TD0 by its header, where no D88 header could be
// one, as its signature is two letters only.
bool isImd(const Head& head, Container& c) {
    if (!looksLikeImd(head.bytes, head.length)) return false;
    c.kind = ContainerKind::imd;
    c.info.name = "IMD";
    return true;
}

bool isTd0(const Head& head, Container& c) {
    if (!looksLikeTd0(head.bytes, head.length)) return false;
    c.kind = ContainerKind::td0;
    c.info.name = "TD0";
    return true;
}

bool recognizeKind(const Head& head, Container& c) {
    if (isNfd(head, c) || isFdd(head, c) || isDim(head, c) || isImd(head, c) || isFdi(head, c)) {
        return true;
    }
    return !isPlausibleD88(head) && (isTd0(head, c) || isRaw(head, c) || isDcp(head, c));
}

// The file's bytes from a position on, for the IMD and TD0 layouts.
struct FileBytes {
    std::FILE* file;
    std::int64_t at;
    std::int64_t end;
    int error;
};

std::size_t pullFile(void* context, unsigned char* dest, std::size_t size) {
    auto& f = *static_cast<FileBytes*>(context);
    if (f.error != 0 || f.at >= f.end) return 0;
    if (static_cast<std::int64_t>(size) > f.end - f.at)
        size = static_cast<std::size_t>(f.end - f.at);
    const std::size_t got = readHeld(f.file, f.at, dest, size, f.error);
    f.at += static_cast<std::int64_t>(got);
    return got;
}

// Decodes an IMD or TD0 file's sectors into the store and lays out its
// tracks there.
bool decode(Container& c, const Head& head, std::FILE* file, int& error) {
    static DecodedDisk disk;
    disk = DecodedDisk();
    StoreWriter store(decodedStore(), static_cast<std::size_t>(kDecodedDiskBytes), disk);
    c.decoding = ++decodings;
    FileBytes from = {file, 0, c.fileEnd, 0};
    if (c.kind == ContainerKind::imd) {
        scanImd(pullFile, &from, store, disk, c.info.imd);
        c.info.refusal = c.info.imd.refusal;
        std::memcpy(c.info.comment, c.info.imd.comment, sizeof c.info.comment);
        c.info.commentLength = c.info.imd.commentLength;
    } else {
        from.at = static_cast<std::int64_t>(kTd0HeaderSize);
        scanTd0(head.bytes, pullFile, &from, store, disk, c.info.td0);
        c.info.refusal = c.info.td0.refusal;
        std::memcpy(c.info.comment, c.info.td0.comment, sizeof c.info.comment);
        c.info.commentLength = c.info.td0.commentLength;
    }
    if (from.error != 0) {
        error = from.error;
        return false;
    }
    if (c.info.refusal != nullptr) return true;
    for (int t = 0; t < kMaxTracks; ++t) {
        c.tracks[t].entries = disk.tracks[t].table;
        c.tracks[t].data = disk.tracks[t].data;
        c.tracks[t].records = static_cast<std::uint8_t>(disk.tracks[t].count);
    }
    return true;
}

// ------------------------------------------------------- the presented bytes

void putHeader(const Container& c, unsigned char* header) {
    std::memset(header, 0, kHeaderSize);
    std::memcpy(header + kNameOffset, c.name, kNameLength);
    header[kWriteProtectOffset] = c.writeProtect;
    header[kMediaTypeOffset] = c.media;
    auto put32 = [header](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put32(kDiskSizeOffset, c.imageSize);
    for (int t = 0; t < kMaxTracks; ++t) {
        put32(kTrackTableOffset + 4 * static_cast<std::size_t>(t), c.tracks[t].start);
    }
}

void putRecord(const PresentedSector& s, int count, unsigned char* record) {
    std::memset(record, 0, kSectorRecordSize);
    std::memcpy(record, s.id, 4);
    record[kRecordSectorCountOffset] = static_cast<unsigned char>(count);
    record[kRecordSectorCountOffset + 1] = static_cast<unsigned char>(count >> 8);
    record[kRecordDensityOffset] = s.density;
    record[kRecordDeletedOffset] = s.deleted;
    record[kRecordStatusOffset] = s.status;
    record[kRecordDataLengthOffset] = static_cast<unsigned char>(s.length);
    record[kRecordDataLengthOffset + 1] = static_cast<unsigned char>(s.length >> 8);
}

// The track whose bytes hold position, which lies past the header and
// before the image's end; and where those bytes end.
int trackAt(const Container& c, std::int64_t position, std::int64_t& end) {
    int found = -1;
    end = c.imageSize;
    for (int t = 0; t < kMaxTracks; ++t) {
        if (c.tracks[t].start == 0) continue;
        if (c.tracks[t].start > position) {
            end = c.tracks[t].start;
            break;
        }
        found = t;
    }
    return found;
}

// The data of sectors that lie one after another in the file, read in one
// piece into where the first of them goes; each is then moved to its place,
// the last first, leaving room for the records between.
struct DataRun {
    struct Piece {
        std::uint32_t at;  // where it goes in dest
        std::uint32_t size;
    };
    std::int64_t from = 0;  // the file position of the first piece
    std::size_t length = 0;
    int pieces = 0;
    Piece piece[kMaxTrackRecords] = {};

    bool follows(std::int64_t position) const {
        return pieces > 0 && position == from + static_cast<std::int64_t>(length);
    }
    void add(std::int64_t position, std::size_t at, std::size_t size) {
        if (pieces == 0) from = position;
        piece[pieces++] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(size)};
        length += size;
    }
    // Reads the pieces and starts a new run; false when they did not all
    // arrive.
    bool read(std::FILE* file, unsigned char* dest, int& error) {
        const std::size_t got = readHeld(file, from, dest + piece[0].at, length, error);
        if (got < length) return false;
        for (int i = pieces; i-- > 1;) {
            length -= piece[i].size;
            std::memmove(dest + piece[i].at, dest + piece[0].at + length, piece[i].size);
        }
        pieces = 0;
        length = 0;
        return true;
    }
};

// Writes each record of the track, and zeros past its last sector's data
// (in a track that the file no longer holds whole), into the part of the
// track from offset to end that dest holds.
void putRecords(const TrackSectors& list, std::int64_t offset, std::int64_t end,
                unsigned char* dest) {
    std::int64_t at = 0;
    for (int i = 0; i < list.count && at < end; ++i) {
        unsigned char record[kSectorRecordSize];
        putRecord(list.sectors[i], list.count, record);
        for (int k = 0; k < kSectorRecordSize; ++k, ++at) {
            if (at >= offset && at < end) dest[at - offset] = record[k];
        }
        at += list.sectors[i].length;
    }
    if (at < end) {
        const std::int64_t first = at > offset ? at : offset;
        std::memset(dest + (first - offset), 0, static_cast<std::size_t>(end - first));
    }
}

// Copies the track's bytes from offset on into dest, up to size; yields how
// many stand there.
std::size_t copyTrack(const Container& c, std::FILE* file, int track, std::int64_t offset,
                      unsigned char* dest, std::size_t size, TrackCache& cache, int& error) {
    if (cache.track != track) {
        cache.track = -1;
        sectorsOf(c, file, track, c.tracks[track].records, false, cache.list, error);
        if (error != 0) return 0;
        cache.track = track;
    }
    const TrackSectors& list = cache.list;
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    DataRun run;
    std::size_t valid = size;
    std::int64_t at = 0;  // where the sector's record starts in the track
    for (int i = 0; i < list.count && at < end && valid == size; ++i) {
        const PresentedSector& s = list.sectors[i];
        const std::int64_t from = at + kSectorRecordSize;
        at = from + s.length;
        const std::int64_t first = from > offset ? from : offset;
        const std::int64_t last = at < end ? at : end;
        if (first >= last) continue;
        const std::size_t place = static_cast<std::size_t>(first - offset);
        const std::size_t length = static_cast<std::size_t>(last - first);
        const std::int64_t position = s.data + (first - from);
        if (run.pieces > 0 && (s.data < 0 || !run.follows(position)) &&
            !run.read(file, dest, error)) {
            valid = run.piece[0].at;
        } else if (s.data < 0) {
            std::memset(dest + place, s.fill, length);
        } else if (isDecoded(c.kind)) {
            std::memcpy(dest + place, decodedStore() + position, length);
        } else {
            run.add(position, place, length);
        }
    }
    if (valid == size && run.pieces > 0 && !run.read(file, dest, error)) valid = run.piece[0].at;
    putRecords(list, offset, end, dest);
    return valid;
}

}  // namespace

Container recognizeContainer(std::FILE* file, std::int64_t fileSize, int& error) {
    error = 0;
    Head head;
    head.length = readHeld(file, 0, head.bytes, sizeof head.bytes, error);
    head.fileSize = fileSize;
    if (error != 0) return Container();
    Container c;
    if (!recognizeKind(head, c)) {
        Container d88File;
        d88File.info.fileSize = fileSize;
        d88File.info.imageSize = fileSize;
        return d88File;
    }
    c.fileEnd = head.fileSize < kReadLimit ? head.fileSize : kReadLimit;
    if (isSequential(c.kind)) c.headerSize = head.u32(kNfdHeaderSizeOffset);
    if (isDecoded(c.kind) && !decode(c, head, file, error)) return Container();
    if (!layOut(c, file, error)) return Container();
    c.info.kind = c.kind;
    c.info.fileSize = fileSize;
    c.info.imageSize = c.imageSize;
    return c;
}

std::size_t readPresented(const Container& c, std::FILE* file, std::int64_t position,
                          unsigned char* dest, std::size_t size, TrackCache& cache, int& error) {
    error = 0;
    if (c.kind == ContainerKind::d88) return readAt(file, position, dest, size, error);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = position + static_cast<std::int64_t>(done);
        if (at < 0 || at >= c.imageSize) break;
        std::size_t want = size - done;
        if (at < kHeaderSize) {
            unsigned char header[kHeaderSize];
            putHeader(c, header);
            const std::size_t n = static_cast<std::size_t>(kHeaderSize - at);
            if (want > n) want = n;
            std::memcpy(dest + done, header + at, want);
            done += want;
            continue;
        }
        std::int64_t end = 0;
        const int track = trackAt(c, at, end);
        if (track < 0) break;
        if (static_cast<std::int64_t>(want) > end - at) want = static_cast<std::size_t>(end - at);
        const std::size_t got =
            copyTrack(c, file, track, at - c.tracks[track].start, dest + done, want, cache, error);
        done += got;
        if (got < want) break;
    }
    return done;
}

}  // namespace d88
