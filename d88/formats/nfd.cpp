// NFD r0 and r1, the images of the T98-Next emulator.
//
// Recognised by their signature, "T98FDDIMAGE.R0" or "T98FDDIMAGE.R1" at
// 0, unless the file's first bytes make a D88 header that agrees with the
// file (a D88 disk may carry that text as its name). Both start with the
// comment (0x10, 256 bytes), the header size (0x110, where the sectors'
// data starts) and the write-protect byte (0x114).
//
// r0: from 0x120, 163 tracks of 26 slots of 16 bytes (C, H, R, N, MFM,
// deleted, status, ...); an unused slot has C 0xFF. Each used slot's data
// follows the last, from the header size on.
//
// r1: from 0x120, 164 positions of track headers (0: none). A track header
// counts its sectors (16 bits at 0) and its diagnostic entries (at 2); its
// 16-byte sector entries follow, then the diagnostic entries. The data
// follows track after track from the header size on: each sector's, then
// as many retry copies as its entry says (at 10), then each diagnostic
// entry's data (32 bits at 10), with its own copies (at 9).
#include "format_support.h"

namespace d88 {

namespace {

constexpr std::size_t kSignatureLength = 14;
constexpr std::size_t kCommentOffset = 0x10;
constexpr std::size_t kCommentSize = 0x100;
constexpr std::size_t kHeaderSizeOffset = 0x110;
constexpr std::size_t kProtectOffset = 0x114;
constexpr std::size_t kTableOffset = 0x120;
constexpr int kR0Tracks = 163;
constexpr int kSlots = 26;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kMfmOffset = 4;
constexpr std::size_t kDeletedOffset = 5;
constexpr std::size_t kStatusOffset = 6;
constexpr std::size_t kR1RetryOffset = 10;  // of a sector entry
constexpr std::size_t kR1DiagRetryOffset = 9;
constexpr std::size_t kR1DiagLengthOffset = 10;
constexpr std::size_t kR1TrackHeaderSize = 16;
constexpr std::size_t kR1DiagCountOffset = 2;

SectorMarks marksOf(const unsigned char* entry) {
    return {densityOf(entry[kMfmOffset]), deletedOf(entry[kDeletedOffset]), entry[kStatusOffset]};
}

// What both revisions' headers hold.
Layout nfdLayout(const FileStart& start) {
    Layout layout;
    layout.recognised = true;
    layout.info.headerSize = start.u32(kHeaderSizeOffset);
    takeComment(layout, start, kCommentOffset, kCommentSize);
    if (start.u8(kProtectOffset) != 0) layout.writeProtect = kWriteProtected;
    return layout;
}

Layout recogniseR0(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (!start.has(0, "T98FDDIMAGE.R0", kSignatureLength)) return Layout();
    return nfdLayout(start);
}

Layout recogniseR1(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    if (!start.has(0, "T98FDDIMAGE.R1", kSignatureLength)) return Layout();
    Layout layout = nfdLayout(start);
    for (int t = 0; t < kMaxTracks; ++t) {
        const std::uint32_t at = start.u32(kTableOffset + 4 * static_cast<std::size_t>(t));
        layout.tracks[t].entries = at < kTwoGiB ? at : 0;
    }
    return layout;
}

// r0: 26 slots for each track; each used slot's data follows the last.
// Slots that lie at or past the header size are not read, as the data
// starts there.
void listR0(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
            TrackSectors& list, int& error) {
    list.clear();
    const int track = request.track;
    if (track >= kR0Tracks) return;
    unsigned char slots[kSlots * kEntrySize];
    const auto at = static_cast<std::int64_t>(kTableOffset + track * sizeof slots);
    std::int64_t want = static_cast<std::int64_t>(layout.info.headerSize) - at;
    if (want <= 0) return;
    if (want > static_cast<std::int64_t>(sizeof slots)) want = sizeof slots;
    const std::size_t got = file.read(at, slots, static_cast<std::size_t>(want), error);
    if (error != 0) return;
    // The table is cut short in this track's slots: a later track's lie
    // wholly past the end.
    if (request.wantSpan && at < file.end() && got < static_cast<std::size_t>(want)) {
        list.noteDamage(DamageKind::tableCutShort, track, 0);
    }
    std::int64_t position = layout.tracks[track].data;
    for (std::size_t i = 0; i + kEntrySize <= got; i += kEntrySize) {
        const unsigned char* slot = slots + i;
        if (slot[kRecordC] == 0xFF) continue;  // an empty slot
        const std::int64_t length = sectorLength(slot[kRecordN]);
        addStored(file, list, slot, request.limit, position, length, marksOf(slot));
        position = saturated(position + length);
    }
    list.span = position - layout.tracks[track].data;
}

// r1: the track header, its sector entries and the copies after each
// sector's data; the diagnostic entries only when the layout is made.
void listR1(const Layout& layout, const StoredBytes& file, const TrackRequest& request,
            TrackSectors& list, int& error) {
    list.clear();
    const ContainerTrack& t = layout.tracks[request.track];
    if (t.entries == 0) return;
    unsigned char entries[kR1TrackHeaderSize + kMaxTrackRecords * kEntrySize];
    std::size_t got = file.read(t.entries, entries, kR1TrackHeaderSize, error);
    if (error != 0) return;
    if (got < kR1TrackHeaderSize) {
        if (request.wantSpan && t.entries < file.end()) {
            list.noteDamage(DamageKind::tableCutShort, request.track, 0);
        }
        return;
    }
    const std::uint32_t count = le16(entries);
    const std::uint32_t diagnostics = le16(entries + kR1DiagCountOffset);
    // A track that counts more than a presented track holds is damaged:
    // the data of its later sectors, and so of every later track, can't be
    // placed.
    if (count > kMaxTrackRecords || diagnostics > kMaxTrackRecords) {
        list.span = kBeyond;
        if (request.wantSpan) {
            list.noteDamage(
                DamageKind::tooManySectors, request.track,
                static_cast<std::int32_t>(count > kMaxTrackRecords ? count : diagnostics));
        }
        return;
    }
    const auto first = static_cast<std::int64_t>(t.entries + kR1TrackHeaderSize);
    got = file.read(first, entries, count * kEntrySize, error);
    if (error != 0) return;
    std::int64_t position = t.data;
    for (std::size_t i = 0; i + kEntrySize <= got; i += kEntrySize) {
        const unsigned char* entry = entries + i;
        const std::int64_t length = sectorLength(entry[kRecordN]);
        addStored(file, list, entry, request.limit, position, length, marksOf(entry));
        position = saturated(position + length * (1 + entry[kR1RetryOffset]));
        list.add(StoredCount::retryCopies, entry[kR1RetryOffset]);
    }
    if (got < count * kEntrySize) {  // the file ends in the table
        position = kBeyond;
        if (request.wantSpan) list.noteDamage(DamageKind::tableCutShort, request.track, 0);
    }
    if (request.wantSpan && position < kBeyond && diagnostics > 0) {
        const auto at = first + static_cast<std::int64_t>(count * kEntrySize);
        got = file.read(at, entries, diagnostics * kEntrySize, error);
        if (error != 0) return;
        if (got < diagnostics * kEntrySize) {
            position = kBeyond;
            list.noteDamage(DamageKind::tableCutShort, request.track, 0);
        }
        for (std::size_t i = 0; i + kEntrySize <= got; i += kEntrySize) {
            const std::int64_t length = le32(entries + i + kR1DiagLengthOffset);
            position = saturated(position + length * (1 + entries[i + kR1DiagRetryOffset]));
            list.add(StoredCount::diagnosticEntries, 1);
        }
    }
    list.span = position - t.data;
}

}  // namespace

extern const Format kNfdR0Format = {
    "NFD r0",
    "NFD r0",
    Presentation::sectors,
    Kind::diskImage,
    "T98-Next",
    recogniseR0,
    listR0,
    nullptr,
    "comment",
    0,
    true,
};

extern const Format kNfdR1Format = {
    "NFD r1",
    "NFD r1",
    Presentation::sectors,
    Kind::diskImage,
    "T98-Next",
    recogniseR1,
    listR1,
    nullptr,
    "comment",
    countBit(StoredCount::retryCopies) | countBit(StoredCount::diagnosticEntries),
    true,
};

}  // namespace d88
