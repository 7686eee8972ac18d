#include "td0_layout.h"

#include <cstring>

namespace d88 {

namespace {

constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kSequenceOffset = 2;
constexpr std::size_t kDataRateOffset = 5;
constexpr std::size_t kDriveTypeOffset = 6;
constexpr std::size_t kSteppingOffset = 7;
constexpr std::size_t kSidesOffset = 9;
constexpr std::size_t kHeaderCrcOffset = 10;
constexpr unsigned kCommentFlag = 0x80;
constexpr unsigned kFmFlag = 0x80;
constexpr int kFirstVersion = 10;
constexpr int kFirstAdvancedVersion = 20;  // 2.0: "td" is the LZHUF stream
constexpr int kLastVersion = 29;

constexpr std::size_t kCommentHeaderSize = 10;
constexpr std::size_t kCommentLengthOffset = 2;
constexpr std::size_t kCommentDateOffset = 4;

constexpr int kEndOfImage = 0xFF;
constexpr std::size_t kTrackHeaderSize = 4;
constexpr std::size_t kSectorHeaderSize = 6;
constexpr std::size_t kSectorFlagsOffset = 4;
constexpr std::size_t kSectorCrcOffset = 5;
constexpr unsigned kDuplicate = 0x01;
constexpr unsigned kCrcError = 0x02;
constexpr unsigned kDeleted = 0x04;
constexpr unsigned kUnallocated = 0x10;
constexpr unsigned kNoData = 0x20;
constexpr int kLongestStoredSizeCode = 7;
constexpr unsigned char kUnallocatedFill = 0xE5;

// The stream read at most: twice what the store holds. A disk's stream is
// shorter than its presented image, so that no TD0 file of a disk the
// store holds reaches it; it bounds the work of a stream crafted to expand
// as far as its coding allows, or of tracks that are read and dropped.
constexpr std::int64_t kLongestStream = 2 * kDecodedDiskBytes;

// Track headers read at most: twice the tracks that 256 cylinders of two
// sides hold, so that a stream of empty tracks can't run on.
constexpr std::int32_t kMostTrackHeaders = 1024;

// The bytes after the file header, from the file or from its expansion.
class Td0Stream {
public:
    Td0Stream(bool compressed, PullBytes pull, void* context)
        : compressed(compressed), bytes(pull, context) {
        if (compressed) expander.start(pull, context);
    }
    int next() {
        if (++taken > kLongestStream) return -1;
        if (compressed) return expander.next();
        return bytes.next();
    }
    // Reads size bytes; false when the stream ends first.
    bool read(unsigned char* dest, std::size_t size) { return readBytes(*this, dest, size); }

    std::int64_t taken = 0;  // bytes of the stream read

private:
    bool compressed;
    TdExpander expander;
    PulledBytes bytes;
};

// Decodes one data block of blockSize coded bytes (after its encoding
// byte) into out, which holds size bytes; what it would write past them is
// dropped. False when the stream ends in it; short is set when it decodes
// to another length than size, or its encoding is unknown.
bool decodeBlock(Td0Stream& in, int encoding, std::size_t blockSize, unsigned char* out,
                 std::size_t size, bool& wrong) {
    std::size_t made = 0;
    std::size_t left = blockSize;
    bool ended = false;  // the stream ends in the block
    auto emit = [&](unsigned char c) {
        if (made < size) out[made] = c;
        ++made;
    };
    // Takes n coded bytes into dest, or as many as the block still holds
    // (got says how many); false when the block, or the stream, ends first.
    std::size_t got = 0;
    auto take = [&](unsigned char* dest, std::size_t n) {
        const bool whole = n <= left;
        got = whole ? n : left;
        left -= got;
        if (!in.read(dest, got)) {
            ended = true;
            return false;
        }
        if (!whole) wrong = true;
        return whole;
    };
    wrong = false;
    unsigned char piece[4];
    static unsigned char fragment[8192];
    while (left > 0) {
        if (encoding == 1) {
            if (!take(piece, 4)) break;
            const std::uint32_t count = le16(piece);
            for (std::uint32_t i = 0; i < count && made <= size; ++i) {
                emit(piece[2]);
                emit(piece[3]);
            }
        } else if (encoding == 2) {
            if (!take(piece, 2)) break;
            // A fragment wider than any sector is damage, and ends the
            // block: its bytes are skipped.
            const bool literal = piece[0] == 0;
            const unsigned width = literal ? piece[1] : piece[0] <= 13 ? 1u << piece[0] : 0u;
            if (width == 0 && !literal) {
                wrong = true;
                while (left > 0 &&
                       take(fragment, left < sizeof fragment ? left : sizeof fragment)) {
                }
                break;
            }
            const bool whole = take(fragment, width);
            if (ended) break;
            // A literal run the block ends in gives the bytes it holds; a
            // repeated fragment cut short gives none.
            if (literal) {
                for (std::size_t k = 0; k < got; ++k) emit(fragment[k]);
            } else if (whole) {
                for (unsigned r = 0; r < piece[1] && made <= size; ++r) {
                    for (unsigned k = 0; k < width; ++k) emit(fragment[k]);
                }
            }
            if (!whole) break;
        } else {
            // Raw, or an encoding no Teledisk writes: its bytes are skipped.
            if (!take(piece, 1)) break;
            if (encoding == 0) {
                emit(piece[0]);
            } else {
                wrong = true;
            }
        }
    }
    if (ended) return false;
    if (made != size) wrong = true;
    if (made < size) std::memset(out + made, 0, size - made);
    return true;
}

void readHeader(const unsigned char* head, Td0Facts& facts) {
    facts.compressed = head[0] == 't';
    facts.version = head[kVersionOffset];
    facts.sequence = head[kSequenceOffset];
    facts.dataRate = head[kDataRateOffset];
    facts.driveType = head[kDriveTypeOffset];
    facts.stepping = static_cast<int>(head[kSteppingOffset] & ~kCommentFlag);
    facts.sides = head[kSidesOffset];
    facts.hasComment = (head[kSteppingOffset] & kCommentFlag) != 0;
    facts.headerCrcBad = td0Crc(head, kHeaderCrcOffset) != le16(head + kHeaderCrcOffset);
}

// False when the stream ends in the comment.
bool readComment(Td0Stream& in, Td0Facts& facts) {
    unsigned char header[kCommentHeaderSize];
    if (!in.read(header, sizeof header)) return false;
    const std::uint32_t length = le16(header + kCommentLengthOffset);
    facts.commentStored = static_cast<std::int32_t>(length);
    std::memcpy(facts.date, header + kCommentDateOffset, sizeof facts.date);
    std::uint16_t crc = td0Crc(header + kCommentLengthOffset, kCommentHeaderSize - 2);
    for (std::uint32_t i = 0; i < length; ++i) {
        const int c = in.next();
        if (c < 0) return false;
        const auto byte = static_cast<unsigned char>(c);
        crc = td0Crc(&byte, 1, crc);
        if (i < sizeof facts.comment) facts.comment[facts.commentLength++] = byte;
    }
    // Trailing NULs end the last line; they are no part of the text.
    while (facts.commentLength > 0 && facts.comment[facts.commentLength - 1] == 0) {
        --facts.commentLength;
    }
    facts.commentCrcBad = crc != le16(header);
    return true;
}

unsigned char statusOf(unsigned flags) {
    return static_cast<unsigned char>((flags & kCrcError) != 0 ? kStatusDataCrcError
                                                               : kStatusNormal);
}

// Reads one sector of a track being decoded; false when the stream ends
// in it or the store is full. keep is false for a track that is dropped:
// its sectors are read past, not stored.
bool readSector(Td0Stream& in, bool fm, bool keep, std::uint32_t entry, StoreWriter& store,
                Td0Facts& facts) {
    unsigned char h[kSectorHeaderSize];
    if (!in.read(h, sizeof h)) return false;
    const unsigned flags = h[kSectorFlagsOffset];
    ++facts.sectors;
    facts.crcErrorSectors += (flags & kCrcError) != 0 ? 1 : 0;
    facts.deletedSectors += (flags & kDeleted) != 0 ? 1 : 0;
    facts.duplicateSectors += (flags & kDuplicate) != 0 ? 1 : 0;
    const bool stored =
        (flags & (kUnallocated | kNoData)) == 0 && h[kRecordN] <= kLongestStoredSizeCode;
    const bool noData = (flags & kNoData) != 0 || h[kRecordN] > kLongestStoredSizeCode;
    std::size_t length = noData ? 0 : std::size_t{128} << h[kRecordN];
    if (noData) ++facts.noDataSectors;
    if (!stored && !noData) ++facts.unallocatedSectors;
    if (keep && !store.reserve(length)) return false;
    const std::uint32_t data = store.at();
    if (stored) {
        unsigned char block[3];
        if (!in.read(block, sizeof block)) return false;
        const std::uint32_t blockSize = le16(block);
        const int encoding = block[2];
        facts.encodings |= encoding == 0   ? kTd0RawEncoding
                           : encoding == 1 ? kTd0PatternEncoding
                           : encoding == 2 ? kTd0RunEncoding
                                           : 0u;
        static unsigned char scratch[std::size_t{128} << kLongestStoredSizeCode];
        unsigned char* out = keep ? store.pointer(data) : scratch;
        bool wrong = false;
        if (blockSize == 0) {
            wrong = true;
            std::memset(out, 0, length);
        } else if (!decodeBlock(in, encoding, blockSize - 1, out, length, wrong)) {
            return false;
        }
        facts.badBlocks += wrong ? 1 : 0;
        if ((td0Crc(out, length) & 0xFF) != h[kSectorCrcOffset]) ++facts.badDataCrcs;
    } else if (keep) {
        std::memset(store.pointer(data), kUnallocatedFill, length);
    }
    if (!keep) return true;
    store.advance(length);
    const auto deleted = static_cast<unsigned char>((flags & kDeleted) != 0 ? kDeletedData : 0);
    const auto density = static_cast<unsigned char>(fm ? kDensitySingle : kDensityDouble);
    const unsigned char status =
        noData ? static_cast<unsigned char>(kStatusNoDataMark) : statusOf(flags);
    store.putEntry(entry, h, density, deleted, status, static_cast<std::uint16_t>(length));
    return true;
}

// The comment and the tracks, until the end mark, the end of the
// stream, or the store is full.
void scanStream(Td0Stream& in, Td0Facts& facts, StoreWriter& store, DecodedDisk& disk) {
    if (facts.hasComment && !readComment(in, facts)) return;
    const bool allFm = (facts.dataRate & kFmFlag) != 0;
    for (;;) {
        unsigned char h[kTrackHeaderSize];
        if (!in.read(h, 1)) return;
        if (h[0] == kEndOfImage) {
            facts.endMarkMet = true;
            return;
        }
        if (facts.tracks == kMostTrackHeaders) return;
        if (!in.read(h + 1, kTrackHeaderSize - 1)) {
            facts.cutInTrack = facts.tracks;
            return;
        }
        ++facts.tracks;
        if ((td0Crc(h, 3) & 0xFF) != h[3]) ++facts.badTrackCrcs;
        const bool fm = allFm || (h[2] & kFmFlag) != 0;
        facts.fmTracks += fm ? 1 : 0;
        const int index = 2 * h[1] + (h[2] & 1);
        const bool keep = index < kMaxTracks && disk.tracks[index].count == 0 && h[0] > 0;
        if (!keep && h[0] > 0) ++facts.droppedTracks;
        const std::uint32_t table = store.at();
        if (keep) store.fill(0, h[0] * kDecodedEntrySize);
        if (disk.full) {
            facts.refusal = "it decodes to more than 4 MiB";
            return;
        }
        if (keep) {
            disk.tracks[index].table = table;
            disk.tracks[index].data = table + h[0] * static_cast<std::uint32_t>(kDecodedEntrySize);
        }
        for (int s = 0; s < h[0]; ++s) {
            if (!readSector(in, fm, keep, table + static_cast<std::uint32_t>(s) * kDecodedEntrySize,
                            store, facts)) {
                if (disk.full) {
                    facts.refusal = "it decodes to more than 4 MiB";
                } else {
                    facts.cutInTrack = facts.tracks - 1;
                }
                return;
            }
            if (keep) ++disk.tracks[index].count;
        }
    }
}

}  // namespace

namespace {

// The CRC of each byte's value as the high byte of the register, so that
// a byte is one look-up.
struct CrcTable {
    std::uint16_t of[256];
};

constexpr CrcTable makeCrcTable() {
    CrcTable t = {};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned crc = v << 8;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) != 0 ? (crc << 1 ^ 0xA097) : crc << 1;
        t.of[v] = static_cast<std::uint16_t>(crc);
    }
    return t;
}

constexpr CrcTable kCrcTable = makeCrcTable();

}  // namespace

std::uint16_t td0Crc(const unsigned char* bytes, std::size_t size, std::uint16_t crc) {
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc << 8 ^ kCrcTable.of[(crc >> 8 ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

bool looksLikeTd0(const unsigned char* head, std::size_t length) {
    if (length < kTd0HeaderSize) return false;
    const bool signature = (head[0] == 'T' && head[1] == 'D') || (head[0] == 't' && head[1] == 'd');
    return signature && head[kVersionOffset] >= kFirstVersion &&
           head[kVersionOffset] <= kLastVersion;
}

void scanTd0(const unsigned char* head, PullBytes pull, void* context, StoreWriter& store,
             DecodedDisk& disk, Td0Facts& facts) {
    readHeader(head, facts);
    if (facts.compressed && facts.version < kFirstAdvancedVersion) {
        facts.refusal = "compressed with the older method of Teledisk 1.x";
        return;
    }
    Td0Stream in(facts.compressed, pull, context);
    scanStream(in, facts, store, disk);
    if (in.taken > kLongestStream) facts.refusal = "its data runs on past 8 MiB";
}

}  // namespace d88
