/*
 * Turns an ImageDisk byte stream into decoded sectors in one strictly forward pass, since bytes
 * are pulled one after another and never revisited. A cheap check of the header line decides
 * whether a file is taken at all; the scan then reads the text, and for each track its header and
 * maps followed by its sector records. Sector data and a table of entries go into the store, the
 * disk's track slots point at them, and counts and the reason for an early stop collect in the
 * facts. Damage ends the scan but leaves the sectors already stored in place, while a refusal
 * concerns the whole file.
 */
#include "imd_layout.h"

#include <cstdio>
#include <cstring>

namespace d88 {

namespace {

constexpr int kCommentEnd = 0x1A;
constexpr int kLastMode = 5;
constexpr int kFirstMfmMode = 3;
constexpr unsigned kCylinderMapFlag = 0x80;
constexpr unsigned kHeadMapFlag = 0x40;
constexpr unsigned kHeadBits = 0x3F;
constexpr int kSizeTable = 0xFF;
constexpr int kLargestSizeCode = 6;
constexpr int kLastRecordType = 8;
// The text before the first track read at most: a comment longer than this
// is no comment ImageDisk writes.
constexpr std::int32_t kLongestText = 1 << 20;

// Counts the bytes taken from the source; the end of input is not counted. Bulk reads hand this
// object, not the inner PulledBytes, to readBytes, so they go through the same counting next().
class ImdStream {
public:
    ImdStream(PullBytes pull, void* context) : bytes(pull, context) {}
    int next() {
        const int c = bytes.next();
        if (c >= 0) ++offset;
        return c;
    }
    bool read(unsigned char* dest, std::size_t size) { return readBytes(*this, dest, size); }
    std::int64_t offset = 0;  // bytes taken

private:
    PulledBytes bytes;
};

// The header line and the comment; false when no 0x1A ends them.
bool readText(ImdStream& in, ImdFacts& facts) {
    char line[64] = {};
    std::size_t lineLength = 0;
    bool inLine = true;
    bool ended = false;
    for (std::int32_t n = 0; n < kLongestText; ++n) {
        const int c = in.next();
        if (c < 0) return false;
        if (c == kCommentEnd) {
            ended = true;
            break;
        }
        if (inLine) {
            if (c == '\r' || c == '\n') {
                inLine = false;
            } else if (lineLength + 1 < sizeof line) {
                // At most 63 characters are kept, so the zeroed array stays terminated for strchr
                // below; the rest of a longer line is read and ignored.
                line[lineLength++] = static_cast<char>(c);
            }
            continue;
        }
        if (facts.commentStored == 0 && c == '\n') continue;  // the line's CR LF
        // Text beyond the 256 bytes kept is still read and counted in commentStored, because the
        // tracks start only after the 0x1A.
        if (facts.commentLength < static_cast<std::int32_t>(sizeof facts.comment)) {
            facts.comment[facts.commentLength++] = static_cast<unsigned char>(c);
        }
        ++facts.commentStored;
    }
    // A line end before the 0x1A ends the comment's last line: no part of it.
    while (facts.commentLength > 0 && (facts.comment[facts.commentLength - 1] == '\r' ||
                                       facts.comment[facts.commentLength - 1] == '\n')) {
        --facts.commentLength;
    }
    // "IMD 1.18: date time"
    const char* colon = std::strchr(line, ':');
    // In "IMD 1.18: ..." the colon is at index 8, so indexes 4 to 7 give "1.18". Without a colon
    // among the kept characters the range is empty, and version and date both stay empty.
    const std::size_t versionEnd = colon != nullptr ? static_cast<std::size_t>(colon - line) : 4;
    std::size_t v = 0;
    for (std::size_t i = 4; i < versionEnd && v + 1 < sizeof facts.version; ++i) {
        facts.version[v++] = line[i];
    }
    const char* date = colon != nullptr ? colon + 1 : "";
    while (*date == ' ') ++date;
    (void)std::snprintf(facts.date, sizeof facts.date, "%s", date);
    return ended;
}

// Says the first damage met: what of track (its place in the file, from 0).
void noteDamage(ImdFacts& facts, ImdDamage kind, const char* what, int track) {
    // Later calls change nothing, so kind, track and text describe the same damage.
    if (facts.damageKind != ImdDamage::none) return;
    facts.damageKind = kind;
    facts.damageTrack = track;
    (void)std::snprintf(facts.damage, sizeof facts.damage, "%s %d", what, track);
}

// The arrays have 255 places because the sector count is one byte. Only the first count places
// belong to the current track.
struct TrackHead {
    unsigned char mode, cylinder, head, count, size;
    unsigned char numbers[255];
    unsigned char cylinders[255];
    unsigned char heads[255];
    std::uint16_t lengths[255];
};

// The track header and its maps; false, with the damage said, when the
// file ends in them or they make no sense.
bool readTrackHead(ImdStream& in, int ordinal, TrackHead& t, ImdFacts& facts) {
    unsigned char h[5];
    // The mode byte is read alone to tell a normal end of file from a cut header: both return
    // false, but only the cut one notes damage.
    if (!in.read(h, 1)) return false;  // the file ends between tracks
    if (!in.read(h + 1, 4)) {
        noteDamage(facts, ImdDamage::tableCut, "the file ends in the header of track", ordinal);
        return false;
    }
    t.mode = h[0];
    t.cylinder = h[1];
    t.head = h[2];
    t.count = h[3];
    t.size = h[4];
    // The two flag bits are masked off before the head is checked: 0xC1 is head 1 with both maps,
    // while 0x42 leaves 2 and is rejected.
    if (t.mode > kLastMode || (t.head & kHeadBits) > 1 ||
        (t.size > kLargestSizeCode && t.size != kSizeTable)) {
        noteDamage(facts, ImdDamage::unknownField,
                   "a mode, head or size no IMD file holds, in track", ordinal);
        return false;
    }
    const std::size_t n = t.count;
    if (!in.read(t.numbers, n)) {
        noteDamage(facts, ImdDamage::tableCut, "the file ends in the sector map of track", ordinal);
        return false;
    }
    // Without maps, each sector takes the track's own cylinder and head. Flagged maps overwrite
    // these values below, and must be read in this order, as it is their order in the file.
    std::memset(t.cylinders, t.cylinder, n);
    std::memset(t.heads, t.head & 1, n);
    if ((t.head & kCylinderMapFlag) != 0) {
        ++facts.cylinderMaps;
        if (!in.read(t.cylinders, n)) {
            noteDamage(facts, ImdDamage::tableCut, "the file ends in the cylinder map of track",
                       ordinal);
            return false;
        }
    }
    if ((t.head & kHeadMapFlag) != 0) {
        ++facts.headMaps;
        if (!in.read(t.heads, n)) {
            noteDamage(facts, ImdDamage::tableCut, "the file ends in the head map of track",
                       ordinal);
            return false;
        }
    }
    if (t.size == kSizeTable) {
        ++facts.sizeTables;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char b[2];
            if (!in.read(b, 2)) {
                noteDamage(facts, ImdDamage::tableCut, "the file ends in the size table of track",
                           ordinal);
                return false;
            }
            // A table length can be any 16-bit value, zero included, and need not be a power of
            // two.
            t.lengths[i] = static_cast<std::uint16_t>(le16(b));
        }
    } else {
        // Codes stop at 6 here, so the longest length is 128 << 6, 8192 bytes.
        for (std::size_t i = 0; i < n; ++i)
            t.lengths[i] = static_cast<std::uint16_t>(128u << t.size);
    }
    return true;
}

// The size code of a sector of length bytes: the one whose length is it,
// else the smallest that holds it.
unsigned char sizeCodeOf(std::uint32_t length) {
    // A length of 1000 gives 3, as 512 is too small and 1024 holds it. The search stops at 8, so
    // lengths above 32768 also give 8.
    unsigned char n = 0;
    while (n < 8 && (128u << n) < length) ++n;
    return n;
}

}  // namespace

bool looksLikeImd(const unsigned char* head, std::size_t length) {
    // Six bytes are the shortest possible match: the four of "IMD ", one version character and the
    // colon. The length test must come first, as it keeps memcmp within the bytes given.
    if (length < 6 || std::memcmp(head, "IMD ", 4) != 0) return false;
    std::size_t i = 4;
    while (i < length && ((head[i] >= '0' && head[i] <= '9') || head[i] == '.')) ++i;
    return i > 4 && i < length && head[i] == ':';
}

void scanImd(PullBytes pull, void* context, StoreWriter& store, DecodedDisk& disk,
             ImdFacts& facts) {
    ImdStream in(pull, context);
    if (!readText(in, facts)) {
        facts.damageKind = ImdDamage::textUnended;
        (void)std::snprintf(facts.damage, sizeof facts.damage, "no byte 0x1A ends the comment");
        return;
    }
    // Static, as is the scratch buffer below, so calls share them and two scans must not run at
    // once.
    static TrackHead t;
    for (int ordinal = 0;; ++ordinal) {
        if (!readTrackHead(in, ordinal, t, facts)) return;
        ++facts.tracks;
        facts.modes |= 1u << t.mode;
        const bool fm = t.mode < kFirstMfmMode;
        facts.fmTracks += fm ? 1 : 0;
        // Cylinder 40, head 1 gives slot 81. The header's cylinder and head choose the slot,
        // whatever the maps say of single sectors.
        const int index = 2 * t.cylinder + (t.head & 1);
        // The first track to store a sector in a slot keeps it. One whose sectors were all
        // unavailable leaves the count at 0, so a later track may still take the slot.
        const bool keep = index < kMaxTracks && disk.tracks[index].count == 0;
        if (!keep && t.count > 0) ++facts.droppedTracks;
        // Taken before the fill, since the entry table starts here and the sector data follows it.
        const std::uint32_t table = store.at();
        // Room for every entry; an unavailable sector's is given back.
        if (keep) store.fill(0, t.count * kDecodedEntrySize);
        if (disk.full) {
            facts.refusal = "it decodes to more than 4 MiB";
            return;
        }
        // For a dropped track this is only a placeholder: slot 0 is not written through it.
        DecodedTrack& track = disk.tracks[keep ? index : 0];
        std::uint32_t entry = table;
        if (keep) {
            track.table = table;
            track.data = table + t.count * static_cast<std::uint32_t>(kDecodedEntrySize);
        }
        for (int s = 0; s < t.count; ++s) {
            const int type = in.next();
            if (type < 0) {
                noteDamage(facts, ImdDamage::dataCut, "the file ends in the sectors of track",
                           ordinal);
                return;
            }
            if (type > kLastRecordType) {
                noteDamage(facts, ImdDamage::unknownField,
                           "a sector record of no IMD type, in track", ordinal);
                return;
            }
            ++facts.sectors;
            if (type == 0) {
                ++facts.unavailableSectors;
                continue;
            }
            // Type 6 gives kind 2 and compressed, a fill byte for data with an error; type 7 gives
            // kind 3 and not compressed, deleted data with an error.
            const int kind = (type - 1) / 2;  // 0 data, 1 deleted, 2 error, 3 deleted error
            const bool compressed = (type - 1) % 2 == 1;
            facts.compressedSectors += compressed ? 1 : 0;
            facts.deletedSectors += (kind & 1) != 0 ? 1 : 0;
            facts.errorSectors += kind >= 2 ? 1 : 0;
            const std::uint16_t length = t.lengths[s];
            if (keep && !store.reserve(length)) {
                facts.refusal = "it decodes to more than 4 MiB";
                return;
            }
            static unsigned char scratch[65536];
            // A dropped track's data must still be consumed to reach the next record. The scratch
            // buffer holds the longest length, 65535.
            unsigned char* out = keep ? store.pointer(store.at()) : scratch;
            bool whole = true;
            if (compressed) {
                const int fill = in.next();
                whole = fill >= 0;
                // A dropped track's are read past, not filled: a file of
                // such records would otherwise fill 32 KiB for each 2 bytes.
                if (keep) std::memset(out, fill < 0 ? 0 : fill, length);
            } else {
                whole = in.read(out, length);
            }
            if (!whole) {
                noteDamage(facts, ImdDamage::dataCut, "the file ends in the sectors of track",
                           ordinal);
                return;
            }
            if (!keep) continue;
            // The position moves only once the data is complete, so a record cut by the end of the
            // file gets neither an entry nor a place in the count.
            store.advance(length);
            const unsigned char id[4] = {t.cylinders[s], t.heads[s], t.numbers[s],
                                         t.size == kSizeTable ? sizeCodeOf(length) : t.size};
            store.putEntry(
                entry, id, static_cast<unsigned char>(fm ? kDensitySingle : kDensityDouble),
                static_cast<unsigned char>((kind & 1) != 0 ? kDeletedData : 0),
                static_cast<unsigned char>(kind >= 2 ? kStatusDataCrcError : kStatusNormal),
                length);
            // Moves only for stored sectors, so entries stay contiguous: with the second of three
            // sectors unavailable, the third one's entry directly follows the first's.
            entry += kDecodedEntrySize;
            ++track.count;
        }
    }
}

}  // namespace d88
