/*
 * Groundwork for readers of disk images: bounded reads, the building of a track's sector list, a
 * plausibility test for D88 headers, and the wording of a track table that disagrees with its
 * file. addStored and addFilled both append through nextSector, which trusts them to have checked
 * the room in the list. noteTableMismatch keeps the figures in ContainerInfo, and
 * tableMismatchText later makes a sentence of them, its numbers grouped by groupedDigits.
 */
#include "format_support.h"

#include <cstdint>
#include <cstdio>

namespace d88 {

std::size_t StoredBytes::read(std::int64_t position, unsigned char* dest, std::size_t size,
                              int& error) const {
    // A position outside the data reads as 0 bytes and leaves error untouched, so callers must
    // look at the count as well.
    if (position < 0 || position >= endsAt) return 0;
    const std::int64_t room = endsAt - position;
    if (static_cast<std::int64_t>(size) > room) size = static_cast<std::size_t>(room);
    // Expanded bytes are already in memory; otherwise the same position goes to the image, which
    // may report an error.
    if (expanded != nullptr) {
        std::memcpy(dest, expanded + position, size);
        return size;
    }
    return image->read(position, dest, size, error);
}

namespace {

// Uses up a slot without checking the limit, and leaves source, data and length for the caller to
// set.
PresentedSector& nextSector(TrackSectors& list, const unsigned char* id, SectorMarks marks) {
    PresentedSector& s = list.sectors[list.count++];
    std::memcpy(s.id, id, 4);
    s.density = marks.density;
    s.deleted = marks.deleted;
    s.status = marks.status;
    s.fill = 0;
    return s;
}

}  // namespace

bool addStored(const StoredBytes& stored, TrackSectors& list, const unsigned char* id, int limit,
               std::int64_t position, std::int64_t length, SectorMarks marks) {
    // Every refusal comes before nextSector, so a sector not added leaves the list as it was.
    if (list.count >= limit || position >= stored.end() || length >= kBeyond) return false;
    const std::int64_t held = stored.end() - position;
    PresentedSector& s = nextSector(list, id, marks);
    s.source = SectorData::stored;
    s.data = static_cast<std::int32_t>(position);
    // With 1,000 bytes stored, a 512-byte sector at 800 gets length 200. The longest real length
    // from sectorLength is 32,768, which fits 16 bits.
    s.length = static_cast<std::uint16_t>(length < held ? length : held);
    return true;
}

bool addFilled(TrackSectors& list, const unsigned char* id, int limit, std::int64_t length,
               SectorMarks marks, unsigned char fill) {
    if (list.count >= limit || length >= kBeyond) return false;
    PresentedSector& s = nextSector(list, id, marks);
    s.source = SectorData::fill;
    s.fill = fill;
    s.data = -1;
    s.length = static_cast<std::uint16_t>(length);
    return true;
}

void takeComment(Layout& layout, const FileStart& start, std::size_t at, std::size_t size) {
    ContainerInfo& info = layout.info;
    std::size_t length = 0;
    // No NUL is stored after the comment: commentLength alone marks its end.
    while (length < size && length < sizeof info.comment && start.u8(at + length) != 0) {
        info.comment[length] = static_cast<unsigned char>(start.u8(at + length));
        ++length;
    }
    info.commentLength = static_cast<std::int32_t>(length);
    // A comment that fills all of size has met no NUL and is not taken as the name.
    if (length < size && length <= kNameLength) std::memcpy(layout.name, info.comment, length);
}

bool couldBeD88(const FileStart& start) {
    if (start.length < static_cast<std::size_t>(kHeaderSize)) return false;
    const std::int64_t size = start.u32(kDiskSizeOffset);
    if (size < kShortHeaderSize || size > start.fileSize) return false;
    for (int t = 0; t < kShortHeaderTracks; ++t) {
        const std::int64_t offset = start.u32(kTrackTableOffset + 4 * static_cast<std::size_t>(t));
        // An offset of 0 passes as a track that is absent, and one equal to the disk's size passes
        // too.
        if (offset != 0 && (offset < kShortHeaderSize || offset > size)) return false;
    }
    return true;
}

void groupedDigits(std::int64_t value, char* text, std::size_t size) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    std::size_t at = 0;
    for (int i = 0; i < length && at + 1 < size; ++i) {
        // A comma goes in where the digits left are a multiple of 3: 1234567 gets them at i = 1
        // and 4. The test for '-' keeps -123 from becoming -,123.
        if (i > 0 && digits[i - 1] != '-' && (length - i) % 3 == 0) {
            text[at++] = ',';
            // The comma may have taken the last place before the NUL.
            if (at + 1 >= size) break;
        }
        text[at++] = digits[i];
    }
    if (size > 0) text[at] = '\0';
}

void noteTableMismatch(ContainerInfo& info, const char* accountedBy, std::int64_t accounted,
                       std::int64_t held, std::int32_t lastTrack, std::int32_t suspectTrack) {
    if (held == accounted || suspectTrack < 0) return;
    info.accountedBy = accountedBy;
    info.accountedBytes = accounted;
    // At most one of the two differences is above 0: 1,000 held against 900 accounted gives 100
    // unaccounted and 0 missing.
    info.unaccountedBytes = held > accounted ? held - accounted : 0;
    info.missingBytes = held < accounted ? accounted - held : 0;
    info.lastAccountedTrack = lastTrack;
    info.suspectTrack = suspectTrack;
    const std::int64_t bytes = held > accounted ? held - accounted : accounted - held;
    // The damage note takes 32 bits, so its count stops at INT32_MAX while info keeps the full
    // difference.
    const std::int64_t noted = bytes < INT32_MAX ? bytes : INT32_MAX;
    info.noteDamage(held > accounted ? DamageKind::dataUnaccounted : DamageKind::dataPastEnd,
                    suspectTrack, static_cast<std::int32_t>(noted));
}

void tableMismatchText(const ContainerInfo& info, char* text, std::size_t size) {
    if (size == 0) return;
    // Without a mismatch the caller gets an empty string, not stale text.
    text[0] = '\0';
    if (!info.tableMismatched()) return;
    char accounted[32];
    groupedDigits(info.accountedBytes, accounted, sizeof accounted);
    char bytes[32];
    char tail[64];
    // A negative last track means there is none to name.
    if (info.unaccountedBytes > 0 && info.lastAccountedTrack < 0) {
        groupedDigits(info.unaccountedBytes, bytes, sizeof bytes);
        (void)std::snprintf(tail, sizeof tail, "holds %s more", bytes);
    } else if (info.unaccountedBytes > 0) {
        groupedDigits(info.unaccountedBytes, bytes, sizeof bytes);
        (void)std::snprintf(tail, sizeof tail, "holds %s more after track %d", bytes,
                            static_cast<int>(info.lastAccountedTrack));
    } else {
        groupedDigits(info.missingBytes, bytes, sizeof bytes);
        (void)std::snprintf(tail, sizeof tail, "ends %s bytes before that", bytes);
    }
    (void)std::snprintf(text, size,
                        "the %s accounts for %s bytes of data, the file %s; every sector from "
                        "track %d on can be read from the wrong place",
                        info.accountedBy, accounted, tail, static_cast<int>(info.suspectTrack));
}

}  // namespace d88
