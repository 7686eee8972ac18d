// TD0, the images of Teledisk: "TD" stored as it is, "td" with the
// advanced compression of Teledisk 2.x (td_expand.h).
//
// Recognised by either signature with a volume sequence of 0 and a
// version from 1.0 to 2.1, as two letters alone say little; a D88 file
// whose first header agrees with the file is taken before it. The header's
// CRC is checked and said, not required. The whole file is read (and, for
// "td", expanded) once when it is recognised, and every sector decoded
// into the reader's one store (decoded_disk.h); the presented tracks are
// read from there. A "td" file of Teledisk 1.x, whose older compression
// this reader does not know, and a file that decodes to more than 4 MiB,
// are not read, and d88info says why.
#include <cstdio>

#include "decoded_disk.h"
#include "format_support.h"
#include "td0_layout.h"

namespace d88 {

namespace {

constexpr int kLastVersion = 21;

void tell(const Td0Facts& facts, Layout& layout) {
    ContainerInfo& info = layout.info;
    const auto version = static_cast<unsigned char>(facts.version);
    (void)std::snprintf(info.version, sizeof info.version, "%u.%u", version / 10u, version % 10u);
    if (facts.hasComment) {
        const unsigned char* d = facts.date;
        (void)std::snprintf(info.created, sizeof info.created, "%04u-%02u-%02u %02u:%02u:%02u",
                            1900u + d[0], d[1] + 1u, unsigned{d[2]}, unsigned{d[3]}, unsigned{d[4]},
                            unsigned{d[5]});
    }
    std::memcpy(info.comment, facts.comment, sizeof info.comment);
    info.commentLength = facts.commentLength;
    info.modes = (facts.fmTracks > 0 ? 1u : 0u) | (facts.fmTracks < facts.tracks ? 2u : 0u);
    info.rate = static_cast<std::uint32_t>(facts.dataRate);
    info.encodings = facts.encodings;
    info.compressed = facts.compressed;
    info.headerCheckFails = facts.headerCrcBad;
    info.commentCheckFails = facts.commentCrcBad;
    info.hasCommentBlock = facts.hasComment;
    info.refusal = facts.refusal;
    const auto set = [&info](StoredCount which, std::int32_t n) {
        info.counts[static_cast<int>(which)] = n;
    };
    set(StoredCount::deletedSectors, facts.deletedSectors);
    set(StoredCount::dataErrorSectors, facts.crcErrorSectors);
    set(StoredCount::noDataSectors, facts.noDataSectors);
    set(StoredCount::unallocatedSectors, facts.unallocatedSectors);
    set(StoredCount::duplicateSectors, facts.duplicateSectors);
    set(StoredCount::badTrackChecks, facts.badTrackCrcs);
    set(StoredCount::badDataChecks, facts.badDataCrcs);
    set(StoredCount::badBlocks, facts.badBlocks);
    set(StoredCount::droppedTracks, facts.droppedTracks);
    if (facts.refusal != nullptr) return;
    if (facts.cutInTrack >= 0) {
        info.noteDamage(DamageKind::dataCutShort, facts.cutInTrack, 0);
    } else if (!facts.endMarkMet) {
        info.noteDamage(DamageKind::noEndMark, facts.tracks, 0);
    }
}

Layout recognise(const FileStart& start, const StoredBytes& file, int& error) {
    Layout layout;
    if (!looksLikeTd0(start.bytes, start.length) || start.u8(2) != 0 ||
        start.u8(4) > kLastVersion) {
        return layout;
    }
    layout.recognised = true;
    FileDecoding decoding(file, static_cast<std::int64_t>(kTd0HeaderSize));
    Td0Facts facts;
    scanTd0(start.bytes, pullStored, &decoding.pull, decoding.store, decoding.disk, facts);
    if (!decoding.finish(facts.refusal, layout, error)) return Layout();
    tell(facts, layout);
    return layout;
}

// " (Teledisk 2.1, advanced compression): MFM at 250 kbps"
void describe(const ContainerInfo& info, char* text, std::size_t size) {
    const char* const rates[] = {"250", "300", "500"};
    const char* encoding = info.modes == 1 ? "FM" : info.modes == 3 ? "FM and MFM" : "MFM";
    const std::uint32_t rate = info.rate & 0x03;
    (void)std::snprintf(text, size, " (Teledisk %s, %s): %s at %s kbps", info.version,
                        info.compressed ? "advanced compression" : "not compressed", encoding,
                        rate < 3 ? rates[rate] : "an unknown rate");
}

constexpr std::uint32_t kToldCounts =
    countBit(StoredCount::deletedSectors) | countBit(StoredCount::dataErrorSectors) |
    countBit(StoredCount::noDataSectors) | countBit(StoredCount::unallocatedSectors) |
    countBit(StoredCount::duplicateSectors) | countBit(StoredCount::badTrackChecks) |
    countBit(StoredCount::badDataChecks) | countBit(StoredCount::badBlocks) |
    countBit(StoredCount::droppedTracks);

}  // namespace

extern const Format kTd0Format =
    decodedDiskFormat("TD0", "Teledisk", recognise, describe, kToldCounts);

}  // namespace d88
