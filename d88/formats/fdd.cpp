// FDD, the images of the Virtual98 emulator.
//
// Recognised by its signature, "VFD1.0" at 0, unless the file's first
// bytes make a D88 header that agrees with the file. The memo is at 0x08
// (128 bytes), the write-protect word at 0x88. From 0xDC, 160 tracks of 26
// entries of 12 bytes: C, H, R, N, the fill byte, deleted, MFM, and the
// 32-bit position of the sector's data (at 8); an unused entry has C 0xFF,
// and a position of 0xFFFFFFFF (or 0, which can only be the header) marks
// a sector stored as its fill byte alone, 128 << N copies of it.
#include "format_support.h"

namespace d88 {

namespace {

constexpr std::size_t kSignatureLength = 6;
constexpr std::size_t kMemoOffset = 0x08;
constexpr std::size_t kMemoSize = 128;
constexpr std::size_t kProtectOffset = 0x88;
constexpr std::size_t kTableOffset = 0xDC;
constexpr int kTracks = 160;
constexpr int kSlots = 26;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kFillOffset = 4;
constexpr std::size_t kDeletedOffset = 5;
constexpr std::size_t kMfmOffset = 6;
constexpr std::size_t kPositionOffset = 8;

Layout recognise(const FileStart& start, const StoredBytes& /*file*/, int& /*error*/) {
    Layout layout;
    if (!start.has(0, "VFD1.0", kSignatureLength)) return layout;
    layout.recognised = true;
    takeComment(layout, start, kMemoOffset, kMemoSize);
    if (start.u16(kProtectOffset) != 0) layout.writeProtect = kWriteProtected;
    return layout;
}

void listTrack(const Layout& /*layout*/, const StoredBytes& file, const TrackRequest& request,
               TrackSectors& list, int& error) {
    list.clear();
    if (request.track >= kTracks) return;
    unsigned char slots[kSlots * kEntrySize];
    const auto at = static_cast<std::int64_t>(kTableOffset + request.track * sizeof slots);
    const std::size_t got = file.read(at, slots, sizeof slots, error);
    if (error != 0) return;
    // The table is cut short in this track's entries: a later track's lie
    // wholly past the end.
    if (request.wantSpan && at < file.end() && got < sizeof slots) {
        list.noteDamage(DamageKind::tableCutShort, request.track, 0);
    }
    for (std::size_t i = 0; i + kEntrySize <= got; i += kEntrySize) {
        const unsigned char* slot = slots + i;
        if (slot[kRecordC] == 0xFF) continue;  // an unused entry
        const std::int64_t length = sectorLength(slot[kRecordN]);
        const std::uint32_t position = le32(slot + kPositionOffset);
        const SectorMarks marks = {densityOf(slot[kMfmOffset]), deletedOf(slot[kDeletedOffset]),
                                   kStatusNormal};
        if (position != 0xFFFFFFFF && position != 0) {
            addStored(file, list, slot, request.limit, position, length, marks);
        } else if (addFilled(list, slot, request.limit, length, marks, slot[kFillOffset])) {
            list.add(StoredCount::fillSectors, 1);
        }
    }
}

}  // namespace

extern const Format kFddFormat = {
    "FDD",
    "FDD",
    Presentation::sectors,
    Kind::diskImage,
    "VFD1.0",
    recognise,
    listTrack,
    nullptr,
    "memo",
    countBit(StoredCount::fillSectors),
    false,
};

}  // namespace d88
